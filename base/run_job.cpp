// base/run_job: maps a job body's end to the job's final state and sentence
// (job thread). Owns nothing; the sentences are the program's own.
#include "base/run_job.h"

#include <new>
#include <utility>

#include "base/sentences.h"

static JobState endJob(JobControl& job, JobState state, Failure failure) {
    job.jobMessage = std::move(failure.sentence);
    job.jobFailedCall = failure.call;
    job.jobFailedCode = failure.code;
    job.jobState.store(state, std::memory_order_release);
    return state;
}

JobState runJobBody(const JobBody& body, JobControl& job) {
    Failure failure;
    try {
        if (body(job, failure)) {
            job.jobProgress.store(1000);
            return endJob(job, JobState::Done, Failure());
        }
        if (failure.sentence.empty() && job.jobCancel.load()) return endJob(job, JobState::Cancelled, Failure());
        if (failure.sentence.empty()) failure.sentence = kSomethingWentWrong;
        return endJob(job, JobState::Failed, std::move(failure));
    } catch (const std::bad_alloc&) {
        return endJob(job, JobState::Failed, Failure{kOutOfMemory});
    } catch (...) {
        // Bodies only throw on exhaustion; anything else is a fault the user
        // can do nothing about, so it gets the plain sentence.
        return endJob(job, JobState::Failed, Failure{kSomethingWentWrong});
    }
}

void failJobUnrun(JobControl& job) { endJob(job, JobState::Failed, Failure{kSomethingWentWrong}); }
