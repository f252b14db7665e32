// app/job_thread: starts the job thread and collects it (see job_thread.h).
#include "app/job_thread.h"

#include <system_error>
#include <utility>

void runJob(App& app, JobBody body, JobResult result) {
    if (app.jobThread.joinable()) app.jobThread.join();
    JobControl& job = app.job;
    beginJob(job);
    app.jobResult = std::move(result);
    try {
        app.jobThread = std::thread([&job, body = std::move(body)] { runJobBody(body, job); });
    } catch (const std::system_error&) {
        // No thread could be made (the system is out of threads or memory).
        // Ending the job as failed lets finishJob show it instead of leaving
        // the screen waiting for a thread that never ran.
        failJobUnrun(job);
    }
}

JobState collectJob(App& app) {
    const JobState state = app.job.jobState.load(std::memory_order_acquire);
    if (state <= JobState::Running) return state;
    if (app.jobThread.joinable()) app.jobThread.join();
    app.job.jobState.store(JobState::Idle);
    if (app.jobResult) {
        JobResult result = std::move(app.jobResult);
        app.jobResult = nullptr;
        result(app);
    }
    return state;
}
