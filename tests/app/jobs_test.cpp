// The job protocol: how a body's result, exceptions and cancel end a job, and
// where finishJob takes each screen afterwards.
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/app.h"

// Waits for the job thread to leave Running; the deadline only stops a hung
// test, it is not a measurement.
static bool waitUntilEnded(App& app) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.jobState.load() == JobState::Running) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

struct Outcome {
    const char* name;
    JobBody body;
    bool cancel;
    JobState state;
    const char* message;
};

TEST(RunJob, BodyResultExceptionsAndCancelDecideTheEnd) {
    const Outcome cases[] = {
        {"done", [](std::string&) { return true; }, false, JobState::Done, ""},
        {"failed with a sentence", [](std::string& m) { m = "The file is broken."; return false; }, false,
         JobState::Failed, "The file is broken."},
        {"failed silently", [](std::string&) { return false; }, false, JobState::Failed, "Something went wrong."},
        {"cancelled", [](std::string&) { return false; }, true, JobState::Cancelled, ""},
        {"a sentence beats cancel", [](std::string& m) { m = "Disk full."; return false; }, true, JobState::Failed,
         "Disk full."},
        {"out of memory", [](std::string&) -> bool { throw std::bad_alloc(); }, false, JobState::Failed,
         "There isn't enough memory for this file. Close other programs and try again."},
        {"any other exception", [](std::string&) -> bool { throw std::runtime_error("x"); }, false,
         JobState::Failed, "Something went wrong."},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        bool cancel = c.cancel;
        JobBody body = c.body;
        // The cancel is asked from inside the body, so it is set before the body returns.
        runJob(app, [&app, cancel, body](std::string& m) {
            if (cancel) app.jobCancel.store(true);
            return body(m);
        });
        ASSERT_TRUE(waitUntilEnded(app));
        EXPECT_EQ(app.jobState.load(), c.state);
        EXPECT_EQ(app.jobMessage, c.message);
        if (c.state == JobState::Done) {
            EXPECT_EQ(app.jobProgress.load(), 1000);
        }
        finishJob(app);
        EXPECT_EQ(app.jobState.load(), JobState::Idle);
        EXPECT_FALSE(app.jobThread.joinable());
    }
}

TEST(RunJob, ReportsProgressWhileRunningAndStopsWhenCancelled) {
    App app;
    app.screen = Screen::Scanning;
    app.jobCancel.store(true);  // a stale cancel from an earlier job must not leak in
    runJob(app, [&app](std::string&) {
        JobControl job = jobControl(app);
        job.total.store(500);
        for (int64_t frame = 0; !job.cancel.load(); ++frame) {
            job.done.store(frame);
            job.progress.store(int32_t(frame % 1000));
            std::this_thread::yield();
        }
        return false;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.jobDone.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GE(app.jobDone.load(), 10);
    EXPECT_EQ(app.jobTotal.load(), 500);
    EXPECT_EQ(app.jobState.load(), JobState::Running);
    finishJob(app);  // nothing to collect while it runs
    EXPECT_EQ(app.screen, Screen::Scanning);

    app.jobCancel.store(true);
    ASSERT_TRUE(waitUntilEnded(app));
    EXPECT_EQ(app.jobState.load(), JobState::Cancelled);
    finishJob(app);
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_TRUE(app.errorDetail.empty());
}

TEST(RunJob, StartingAgainJoinsAnEndedJobThatWasNotCollected) {
    App app;
    runJob(app, [](std::string&) { return true; });
    ASSERT_TRUE(waitUntilEnded(app));
    // Assigning over a joinable std::thread would terminate the program.
    runJob(app, [](std::string& m) { m = "second"; return false; });
    ASSERT_TRUE(waitUntilEnded(app));
    EXPECT_EQ(app.jobMessage, "second");
    finishJob(app);
}

struct Finish {
    Screen screen;
    JobState state;
    Screen after;
    const char* errorTitle;  // null: no error card
};

TEST(FinishJob, MovesEachScreenOnByHowTheJobEnded) {
    const Finish cases[] = {
        {Screen::Scanning, JobState::Done, Screen::Review, nullptr},
        {Screen::Scanning, JobState::Failed, Screen::Home, "Can't open this file"},
        {Screen::Scanning, JobState::Cancelled, Screen::Home, nullptr},
        {Screen::Saving, JobState::Done, Screen::Saved, nullptr},
        {Screen::Saving, JobState::Failed, Screen::Review, "Couldn't save"},
        {Screen::Saving, JobState::Cancelled, Screen::Review, nullptr},
        {Screen::Review, JobState::Done, Screen::Review, nullptr},
        {Screen::Review, JobState::Failed, Screen::Review, "Couldn't follow the box"},
    };
    for (const Finish& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " state " << int(c.state));
        App app;
        app.screen = c.screen;
        app.followBox = 2;
        app.playing.store(true);
        app.jobMessage = c.state == JobState::Failed ? "Reason." : "";
        app.jobState.store(c.state);
        finishJob(app);
        EXPECT_EQ(app.jobState.load(), JobState::Idle);
        EXPECT_EQ(app.screen, c.after);
        if (c.errorTitle) {
            EXPECT_EQ(app.errorTitle, c.errorTitle);
            EXPECT_EQ(app.errorDetail, "Reason.");
            EXPECT_EQ(app.errorReturn, c.after);
            EXPECT_FALSE(app.playing.load());
        } else {
            EXPECT_TRUE(app.errorDetail.empty());
        }
        if (c.screen == Screen::Review) {
            EXPECT_EQ(app.followBox, -1);
        }
    }
}

TEST(ShowError, AnEmptyDetailReadsSomethingWentWrong) {
    App app;
    showError(app, "Couldn't save", "", Screen::Review);
    EXPECT_EQ(app.errorDetail, "Something went wrong.");
    EXPECT_EQ(app.errorReturn, Screen::Review);
}
