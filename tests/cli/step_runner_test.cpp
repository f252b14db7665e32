// A step of a batch ends the moment its body does: the progress line's refresh
// never holds the next file back.
#include "cli/batch/step_runner.h"

#include <gtest/gtest.h>

TEST(StepRunner, AStepEndsWhenItsBodyDoesNotAtTheNextRefresh) {
    JobControl job;
    int refreshes = 0;
    const int anHour = 3600 * 1000;
    const JobState state = runStep([](JobControl&, Failure&) { return true; }, job, [&] { ++refreshes; }, anHour);
    EXPECT_EQ(state, JobState::Done);
    EXPECT_LE(refreshes, 1);

    Failure failure;
    const JobState failed = runStep(
        [](JobControl&, Failure& f) {
            fail(f, "why");
            return false;
        },
        job, [] {}, anHour);
    EXPECT_EQ(failed, JobState::Failed);
    EXPECT_EQ(job.jobMessage, "why");
}
