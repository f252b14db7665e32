#pragma once
// app/job_thread: the window's one job thread (a scan, a save or a follow, one
// at a time). Starting a job and collecting it once it ended; what the screen
// does then is finishJob's (app/navigation). Interface thread only; only the
// job body runs on the job thread.
#include "app/app.h"
#include "base/run_job.h"

// Joins the previous job, resets app.job and starts `body` on the job thread,
// where the one runner (base/run_job) decides the final state from the body's
// result, exceptions and cancel. `result` moves what the job made into the App
// when the job is collected.
void runJob(App& app, JobBody body, JobResult result = nullptr);

// When the job has ended: joins its thread, sets jobState back to Idle, moves
// its result into the App and returns the state it ended in (Done, Failed or
// Cancelled). Returns Idle or Running, touching nothing, when there is no
// ended job. The message is read only after the final state was seen
// (release/acquire on jobState).
JobState collectJob(App& app);
