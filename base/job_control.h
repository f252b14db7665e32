#pragma once
// base/job_control: what a running job and whoever started it share. The window's
// `App` holds one (app.job), and so do obscurio-cli and the tests. The starter
// resets it and sets jobCancel; the job body, on its own thread, writes progress
// and counts; the runner (base/run_job) writes jobMessage and then
// the final jobState. Everything but jobMessage is read without locks.
#include <atomic>
#include <cstdint>
#include <string>

// A job's life: Idle -> Running (beginJob) -> Done | Failed | Cancelled (the
// runner, on the job's thread) -> Idle (the starter, once it has collected it).
enum class JobState : int32_t { Idle = 0, Running = 1, Done = 2, Failed = 3, Cancelled = 4 };

struct JobControl {
    std::atomic<JobState> jobState{JobState::Idle};
    std::atomic<bool> jobCancel{false};     // asks the body to stop; it polls often
    std::atomic<int32_t> jobProgress{0};    // thousandths, 0 to 1000
    std::atomic<int64_t> jobDone{0};        // items done (frames for a video)
    std::atomic<int64_t> jobTotal{0};       // items in all; 0 or 1: no count shown
    std::atomic<int64_t> jobStartMs{0};     // steady-clock ms at which the job started
    std::string jobMessage;                 // written after the body returned; read after a final jobState
    const char* jobFailedCall = nullptr;    // with jobMessage: the call behind it and its code (base/failure),
    int32_t jobFailedCode = 0;              // for a debug log; null and 0 when no call failed
};

// A new job: cancel cleared, counts and failure emptied, its clock starting
// now, state Running. The starter calls it before the job's thread exists.
void beginJob(JobControl& job);
