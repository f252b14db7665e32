// base/run_job: maps a job body's end to the job's final state and sentence
// (job thread). Owns nothing; the sentences are the program's own.
#include "base/run_job.h"

#include <new>
#include <utility>

#include "base/sentences.h"

static JobState endJob(JobControl& job, JobState state, std::string message) {
    job.jobMessage = std::move(message);
    job.jobState.store(state, std::memory_order_release);
    return state;
}

JobState runJobBody(const JobBody& body, JobControl& job) {
    std::string message;
    try {
        if (body(job, message)) {
            job.jobProgress.store(1000);
            return endJob(job, JobState::Done, "");
        }
        if (message.empty() && job.jobCancel.load()) return endJob(job, JobState::Cancelled, "");
        if (message.empty()) message = kSomethingWentWrong;
        return endJob(job, JobState::Failed, std::move(message));
    } catch (const std::bad_alloc&) {
        return endJob(job, JobState::Failed, kOutOfMemory);
    } catch (...) {
        // Bodies only throw on exhaustion; anything else is a fault the user
        // can do nothing about, so it gets the plain sentence.
        return endJob(job, JobState::Failed, kSomethingWentWrong);
    }
}

void failJobUnrun(JobControl& job) { endJob(job, JobState::Failed, kSomethingWentWrong); }
