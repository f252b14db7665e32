#pragma once
// cli/batch/step_runner: one step of a batch (a scan or a save) run through the
// job runner on a thread of its own, and the signals that stop a batch. SIGINT,
// SIGHUP (the terminal or the ssh session went away), SIGQUIT and SIGTERM all ask
// for the same clean stop: the running step is cancelled, so a copy being written
// is removed, and the batch ends. The waiting thread sleeps until the step ends or
// a signal comes, waking only to redraw progress when asked to, so one file follows
// another at once. Main thread; the handlers are process-wide.
#include <functional>

#include "base/job_control.h"
#include "base/run_job.h"

// Installs the handlers. A second SIGINT ends the program at once (a person
// pressing Ctrl+C again); the others, however often they come, keep the clean stop.
void catchStopSignals();

// The first stop signal that came, 0 while none has.
int stopSignal();

// Runs body on a worker thread and returns its final state once it has ended. A
// stop signal is passed on as jobCancel as soon as it comes; while the body runs,
// refresh (when not empty) is called at once and then every refreshMs.
JobState runStep(const JobBody& body, JobControl& job, const std::function<void()>& refresh, int refreshMs);
