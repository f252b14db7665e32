#pragma once
// app/jobs: the one job thread (scan, save or follow) and what the interface
// thread does with its end, plus the clean-up of an opened file. Every function
// here runs on the interface thread; only the job body runs on the job thread.
#include <string>

#include "app/app.h"

// Joins the previous job, resets the job block and starts `body` on the job
// thread, where the one runner (base/run_job) decides the final state from the
// body's result, exceptions and cancel. `result` moves what the job made into
// the App when finishJob collects the job.
void runJob(App& app, JobBody body, JobResult result = nullptr);

// First thing in every frame: collects a job that ended and moves the screen on.
void finishJob(App& app);

// Back to the review after a save that did not finish or from the Saved
// screen: the picture shows the current choices and the preview resumes where
// it was.
void returnToReview(App& app);

// Puts up the error card; dismissing it goes to `returnTo`.
void showError(App& app, const std::string& title, const std::string& detail, Screen returnTo);

// Asks the player thread to end and waits for it.
void stopPlayer(App& app);

// Frees what belongs to the opened file: textures and per-file choices.
void releaseMedia(App& app);
