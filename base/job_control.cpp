// base/job_control: resetting a job's shared state. beginJob runs on the
// starter's thread, before the job's.
#include "base/job_control.h"

#include "base/clock.h"

void beginJob(JobControl& job) {
    job.jobCancel.store(false);
    job.jobProgress.store(0);
    job.jobDone.store(0);
    job.jobTotal.store(0);
    job.jobMessage.clear();
    job.jobFailedCall = nullptr;
    job.jobFailedCode = 0;
    job.jobStartMs.store(steadyMs());
    job.jobState.store(JobState::Running);
}
