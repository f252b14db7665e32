// base/job_control: resetting a job's shared state and raising its pass events.
// beginJob runs on the starter's thread, startNextPass on the job's.
#include "base/job_control.h"

#include "base/clock.h"

void beginJob(JobControl& job) {
    job.jobCancel.store(false);
    job.jobProgress.store(0);
    job.jobDone.store(0);
    job.jobTotal.store(0);
    job.jobPass.store(1);
    job.jobMessage.clear();
    job.jobFailedCall = nullptr;
    job.jobFailedCode = 0;
    job.jobStartMs.store(steadyMs());
    job.jobState.store(JobState::Running);
}

void startNextPass(JobControl& job) {
    job.jobProgress.store(0);
    job.jobDone.store(0);
    job.jobStartMs.store(steadyMs());
    job.jobPass.fetch_add(1);
}
