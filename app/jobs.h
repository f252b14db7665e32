#pragma once
// app/jobs: the one job thread (scan, save or follow) and what the interface
// thread does with its end, plus the clean-up of an opened file. Every function
// here runs on the interface thread; only the job body runs on the job thread.
#include <string>

#include "app/app.h"

// Joins the previous job, resets the job block and starts `body` on the job
// thread. The body's result, exceptions and cancel decide the final state.
void runJob(App& app, JobBody body);

// First thing in every frame: collects a job that ended and moves the screen on.
void finishJob(App& app);

// Puts up the error card; dismissing it goes to `returnTo`.
void showError(App& app, const std::string& title, const std::string& detail, Screen returnTo);

// Asks the player thread to end and waits for it.
void stopPlayer(App& app);

// Frees what belongs to the opened file: textures and per-file choices.
void releaseMedia(App& app);
