// The one job runner: how a body's result, sentence, cancel and exceptions end
// a job, and the pass events a body raises.
#include "base/run_job.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "base/sentences.h"

// One row of the table: a body, whether a cancel is asked while it runs, and the end expected. The
// defaults of call and code stand for a job with no failed call, so most rows leave them out.
struct Outcome {
    const char* name;
    JobBody body;
    bool cancel;
    JobState state;
    const char* message;
    const char* call = nullptr;  // the failed call the job keeps with its message
    int32_t code = 0;
};

// The body's result counts first: true is Done, even after a cancel. With false, a sentence makes
// it Failed, again even after a cancel; without one the job is Cancelled if that was asked, else
// Failed with the general sentence. Exceptions must not leave the runner: bad_alloc gets its own
// sentence, and a runtime_error the general one.
TEST(JobRunner, BodyResultExceptionsAndCancelDecideTheEnd) {
    const Outcome cases[] = {
        {"done", [](JobControl&, Failure&) { return true; }, false, JobState::Done, ""},
        {"failed with a sentence", [](JobControl&, Failure& m) { m.sentence = "The file is broken."; return false; },
         false, JobState::Failed, "The file is broken."},
        {"failed silently", [](JobControl&, Failure&) { return false; }, false, JobState::Failed,
         kSomethingWentWrong},
        {"cancelled", [](JobControl&, Failure&) { return false; }, true, JobState::Cancelled, ""},
        {"failed with the call behind it",
         [](JobControl&, Failure& m) { fail(m, "Disk full.", "write", ENOSPC); return false; }, false,
         JobState::Failed, "Disk full.", "write", ENOSPC},
        {"a sentence beats cancel", [](JobControl&, Failure& m) { m.sentence = "Disk full."; return false; }, true,
         JobState::Failed, "Disk full."},
        {"a stop that still finished", [](JobControl&, Failure&) { return true; }, true, JobState::Done, ""},
        {"out of memory", [](JobControl&, Failure&) -> bool { throw std::bad_alloc(); }, false,
         JobState::Failed, kOutOfMemory},
        {"any other exception", [](JobControl&, Failure&) -> bool { throw std::runtime_error("x"); }, false,
         JobState::Failed, kSomethingWentWrong},
    };
    for (const Outcome& c : cases) {
        // Puts the row's name into every failure below.
        SCOPED_TRACE(c.name);
        JobControl job;
        // Clears the cancel flag, so a cancel stored before this call would be lost.
        beginJob(job);
        const bool cancel = c.cancel;
        const JobBody& body = c.body;
        // The cancel is asked from inside the body, so it is set before the body returns.
        const JobState state = runJobBody(
            [cancel, &body](JobControl& j, Failure& m) {
                if (cancel) j.jobCancel.store(true);
                return body(j, m);
            },
            job);
        EXPECT_EQ(state, c.state);
        // The state is both returned and stored in the job, and the two must agree.
        EXPECT_EQ(job.jobState.load(), c.state);
        EXPECT_EQ(job.jobMessage, c.message);
        EXPECT_EQ(job.jobFailedCall, c.call);
        EXPECT_EQ(job.jobFailedCode, c.code);
        if (c.state == JobState::Done) {
            // These bodies report no progress themselves, so the runner must fill it up to 1000,
            // the value of a finished job.
            EXPECT_EQ(job.jobProgress.load(), 1000);
        }
    }
}

TEST(JobRunner, BeginJobClearsWhatTheLastJobLeft) {
    // Each field gets a leftover value first, so a field that beginJob forgets to reset fails its
    // own check below.
    JobControl job;
    job.jobState.store(JobState::Failed);
    job.jobCancel.store(true);  // a stale cancel must not stop the next job
    job.jobProgress.store(700);
    job.jobDone.store(12);
    job.jobTotal.store(40);
    job.jobStartMs.store(1);  // long ago
    job.jobMessage = "The last job's sentence.";
    job.jobFailedCall = "write";
    job.jobFailedCode = ENOSPC;
    beginJob(job);
    EXPECT_EQ(job.jobState.load(), JobState::Running);
    EXPECT_FALSE(job.jobCancel.load());
    EXPECT_EQ(job.jobProgress.load(), 0);
    EXPECT_EQ(job.jobDone.load(), 0);
    EXPECT_EQ(job.jobTotal.load(), 0);
    EXPECT_EQ(job.jobMessage, "");
    EXPECT_EQ(job.jobFailedCall, nullptr);
    EXPECT_EQ(job.jobFailedCode, 0);
    // The old start was 1, so a larger value proves that it was set again.
    EXPECT_GT(job.jobStartMs.load(), 1) << "the time-left estimate starts with the job";
}
