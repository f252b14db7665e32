#pragma once
// app/scan_save: the scan and save jobs started from the window. The bodies live
// in the core (scan/scan_job, save/save_job) and reach the App only through its
// JobControl; these functions take the snapshots and hand the results over.
// They start the job and nothing else: the screen is the caller's. Interface
// thread only.
#include "app/app.h"

// Empties what the last scan left and scans the opened file on the job thread;
// its ScanOutput becomes the opened file's, whole, when the job is collected.
void startScan(App& app);

// Saves a copy of the opened file to its savePath with copies of the current
// choices and the user's boxes; nothing changed afterwards reaches the save.
void startSave(App& app);
