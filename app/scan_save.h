#pragma once
// app/scan_save: the scan and save jobs started from the window. The bodies live
// in the core (scan/scan_job, save/save_job) and reach the App only through its
// JobControl; these functions take the snapshots and hand the results over.
// Interface thread only.
#include <vector>

#include "app/app.h"
#include "track/drawn.h"

// Empties what the last scan left and scans app.openedPath on the job thread; the
// results land in the App when finishJob collects the job.
void startScan(App& app);

// Saves a copy of the opened file to app.savePath with copies of the current
// choices and the user's boxes; nothing changed afterwards reaches the save.
void startSave(App& app, const std::vector<Drawn>& drawn);
