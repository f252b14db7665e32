// The one job runner: how a body's result, sentence, cancel and exceptions end
// a job, and the pass events a body raises.
#include "base/run_job.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "base/sentences.h"

struct Outcome {
    const char* name;
    JobBody body;
    bool cancel;
    JobState state;
    const char* message;
};

TEST(JobRunner, BodyResultExceptionsAndCancelDecideTheEnd) {
    const Outcome cases[] = {
        {"done", [](JobControl&, std::string&) { return true; }, false, JobState::Done, ""},
        {"failed with a sentence", [](JobControl&, std::string& m) { m = "The file is broken."; return false; },
         false, JobState::Failed, "The file is broken."},
        {"failed silently", [](JobControl&, std::string&) { return false; }, false, JobState::Failed,
         kSomethingWentWrong},
        {"cancelled", [](JobControl&, std::string&) { return false; }, true, JobState::Cancelled, ""},
        {"a sentence beats cancel", [](JobControl&, std::string& m) { m = "Disk full."; return false; }, true,
         JobState::Failed, "Disk full."},
        {"a stop that still finished", [](JobControl&, std::string&) { return true; }, true, JobState::Done, ""},
        {"out of memory", [](JobControl&, std::string&) -> bool { throw std::bad_alloc(); }, false,
         JobState::Failed, kOutOfMemory},
        {"any other exception", [](JobControl&, std::string&) -> bool { throw std::runtime_error("x"); }, false,
         JobState::Failed, kSomethingWentWrong},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        JobControl job;
        beginJob(job);
        const bool cancel = c.cancel;
        const JobBody& body = c.body;
        // The cancel is asked from inside the body, so it is set before the body returns.
        const JobState state = runJobBody(
            [cancel, &body](JobControl& j, std::string& m) {
                if (cancel) j.jobCancel.store(true);
                return body(j, m);
            },
            job);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(job.jobState.load(), c.state);
        EXPECT_EQ(job.jobMessage, c.message);
        if (c.state == JobState::Done) {
            EXPECT_EQ(job.jobProgress.load(), 1000);
        }
    }
}

TEST(JobRunner, BeginJobClearsWhatTheLastJobLeft) {
    JobControl job;
    job.jobState.store(JobState::Failed);
    job.jobCancel.store(true);  // a stale cancel must not stop the next job
    job.jobProgress.store(700);
    job.jobDone.store(12);
    job.jobTotal.store(40);
    job.jobPass.store(2);
    job.jobMessage = "The last job's sentence.";
    beginJob(job);
    EXPECT_EQ(job.jobState.load(), JobState::Running);
    EXPECT_FALSE(job.jobCancel.load());
    EXPECT_EQ(job.jobProgress.load(), 0);
    EXPECT_EQ(job.jobDone.load(), 0);
    EXPECT_EQ(job.jobTotal.load(), 0);
    EXPECT_EQ(job.jobPass.load(), 1);
    EXPECT_EQ(job.jobMessage, "");
    EXPECT_GT(job.jobStartMs.load(), 0);
}

TEST(JobRunner, ANewPassStartsTheCountsAndTheClockAgain) {
    JobControl job;
    beginJob(job);
    job.jobStartMs.store(1);  // long ago
    job.jobTotal.store(77);
    job.jobDone.store(50);
    job.jobProgress.store(640);
    startNextPass(job);
    EXPECT_EQ(job.jobPass.load(), 2);
    EXPECT_EQ(job.jobDone.load(), 0);
    EXPECT_EQ(job.jobProgress.load(), 0);
    EXPECT_EQ(job.jobTotal.load(), 77) << "the same work is counted again";
    EXPECT_GT(job.jobStartMs.load(), 1);
}
