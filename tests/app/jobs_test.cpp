// The window's job protocol: the job thread, the hand-over of a job's result,
// and where finishJob takes each screen afterwards.
#include "app/job_thread.h"
#include "app/navigation.h"
#include "app/user_boxes.h"
#include "base/sentences.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "app/app.h"
#include "tests/support/handed_scan.h"
#include "track/user_box.h"

// Waits for the job thread to leave Running; the deadline only stops a hung
// test, it is not a measurement.
static bool waitUntilEnded(App& app) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.job.jobState.load() == JobState::Running) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(RunJob, TheRunnersEndReachesTheScreenAndTheResultMovesInOnce) {
    struct Case {
        const char* name;
        JobBody body;
        JobState state;
        Screen after;
        const char* detail;
    } cases[] = {
        {"done", [](JobControl&, Failure&) { return true; }, JobState::Done, Screen::Review, ""},
        {"failed", [](JobControl&, Failure& m) { m.sentence = "The file is broken."; return false; }, JobState::Failed,
         Screen::Home, "The file is broken."},
        {"out of memory", [](JobControl&, Failure&) -> bool { throw std::bad_alloc(); }, JobState::Failed,
         Screen::Home, kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.screen = Screen::Scanning;
        int handedOver = 0;
        std::thread::id handedOn;
        runJob(app, c.body, [&](App& a) {
            ++handedOver;
            handedOn = std::this_thread::get_id();
            a.file.savePath = "from the job";
        });
        ASSERT_TRUE(waitUntilEnded(app));
        EXPECT_EQ(app.job.jobState.load(), c.state);
        EXPECT_EQ(handedOver, 0) << "nothing moves in before finishJob";
        finishJob(app);
        EXPECT_EQ(handedOver, 1);
        EXPECT_EQ(handedOn, std::this_thread::get_id()) << "the interface thread takes the result";
        EXPECT_EQ(app.file.savePath, "from the job");
        EXPECT_EQ(app.screen, c.after);
        EXPECT_EQ(app.errorDetail, c.detail);
        finishJob(app);
        EXPECT_EQ(handedOver, 1);
        EXPECT_FALSE(app.jobResult);
    }
}

TEST(RunJob, ReportsProgressWhileRunningAndStopsWhenCancelled) {
    App app;
    app.screen = Screen::Scanning;
    app.job.jobCancel.store(true);  // a stale cancel from an earlier job must not leak in
    runJob(app, [](JobControl& job, Failure&) {
        job.jobTotal.store(500);
        for (int64_t frame = 0; !job.jobCancel.load(); ++frame) {
            job.jobDone.store(frame);
            job.jobProgress.store(int32_t(frame % 1000));
            std::this_thread::yield();
        }
        return false;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.job.jobDone.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GE(app.job.jobDone.load(), 10);
    EXPECT_EQ(app.job.jobTotal.load(), 500);
    EXPECT_EQ(app.job.jobState.load(), JobState::Running);
    finishJob(app);  // nothing to collect while it runs
    EXPECT_EQ(app.screen, Screen::Scanning);

    app.job.jobCancel.store(true);
    ASSERT_TRUE(waitUntilEnded(app));
    EXPECT_EQ(app.job.jobState.load(), JobState::Cancelled);
    finishJob(app);
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_TRUE(app.errorDetail.empty());
}

TEST(RunJob, StartingAgainJoinsAnEndedJobThatWasNotCollected) {
    App app;
    runJob(app, [](JobControl&, Failure&) { return true; });
    ASSERT_TRUE(waitUntilEnded(app));
    // Assigning over a joinable std::thread would terminate the program.
    runJob(app, [](JobControl&, Failure& m) { m.sentence = "second"; return false; });
    ASSERT_TRUE(waitUntilEnded(app));
    EXPECT_EQ(app.job.jobMessage, "second");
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
        {Screen::Scanning, JobState::Failed, Screen::Home, kCantOpenTitle},
        {Screen::Scanning, JobState::Cancelled, Screen::Home, nullptr},
        {Screen::Saving, JobState::Done, Screen::Saved, nullptr},
        {Screen::Saving, JobState::Failed, Screen::Review, kCouldntSaveTitle},
        {Screen::Saving, JobState::Cancelled, Screen::Review, nullptr},
        {Screen::Review, JobState::Done, Screen::Review, nullptr},
        {Screen::Review, JobState::Failed, Screen::Review, kCouldntFollowTitle},
    };
    for (const Finish& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " state " << int(c.state));
        App app;
        app.screen = c.screen;
        app.file.followBox = 2;
        app.player.playing.store(true);
        app.job.jobMessage = c.state == JobState::Failed ? "Reason." : "";
        app.job.jobState.store(c.state);
        finishJob(app);
        EXPECT_EQ(app.job.jobState.load(), JobState::Idle);
        EXPECT_EQ(app.screen, c.after);
        if (c.errorTitle) {
            EXPECT_EQ(app.errorTitle, c.errorTitle);
            EXPECT_EQ(app.errorDetail, "Reason.");
            EXPECT_EQ(app.errorReturn, c.after);
            EXPECT_FALSE(app.player.playing.load());
        } else {
            EXPECT_TRUE(app.errorDetail.empty());
        }
        if (c.screen == Screen::Review) {
            EXPECT_EQ(app.file.followBox, -1);
        }
    }
}

// However a follow ends, what it found goes into the anchor it started from and
// reaches the player; a stop or a failure keeps what was found before it.
TEST(FinishJob, AFollowsResultGoesIntoItsAnchorHoweverItEnded) {
    const Box anchor{100, 100, 140, 150}, after{104, 100, 144, 150}, before{96, 100, 136, 150};
    const struct {
        JobState state;
        JobBody body;
    } ends[] = {
        {JobState::Done, [](JobControl&, Failure&) { return true; }},
        {JobState::Cancelled,
         [](JobControl& job, Failure&) {
             job.jobCancel.store(true);
             return false;
         }},
        {JobState::Failed, [](JobControl&, Failure& f) { f.sentence = "The video can't be read."; return false; }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(int(end.state));
        App app;
        app.screen = Screen::Review;
        app.file.openedKind = FileKind::Video;
        handOverScan(app).scan.frameTimes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        app.file.userBoxes.resize(2);
        app.boxThumbnails.resize(2, nullptr);
        placeAnchor(app.file.userBoxes[1], 6, Box{1, 1, 20, 20}, 10);
        placeAnchor(app.file.userBoxes[1], 3, anchor, 10);
        app.file.followBox = 1;
        // What a follow of box 1's anchor on frame 3 hands over: frames 4 and 5
        // forwards (the anchor on 6 is as far as it goes) and 2 backwards.
        runJob(app, end.body, [&](App& a) { mergeFollow(a, 1, 3, FollowResult{{after, after}, {before}}); });
        ASSERT_TRUE(waitUntilEnded(app));
        EXPECT_EQ(app.job.jobState.load(), end.state);
        finishJob(app);

        EXPECT_EQ(app.file.followBox, -1);
        const UserBox& u = app.file.userBoxes[1];
        ASSERT_EQ(u.anchors.size(), 2u);
        EXPECT_EQ(u.anchors[0].forward.size(), 2u);
        EXPECT_EQ(u.anchors[0].backward.size(), 1u);
        EXPECT_EQ(u.firstFrame, 2);
        ASSERT_EQ(u.boxes.size(), 5u) << "frames 2 to 6";
        EXPECT_EQ(u.boxes[0].x1, before.x1);
        EXPECT_EQ(u.boxes[3].x1, after.x1);
        EXPECT_TRUE(app.file.userBoxes[0].boxes.empty()) << "the other box is untouched";
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        ASSERT_EQ(app.player.hide.drawn.size(), 2u);
        EXPECT_EQ(app.player.hide.drawn[1].first, 2);
        EXPECT_EQ(app.player.hide.drawn[1].boxes.size(), 5u);
    }
}

TEST(FinishJob, AFollowWhoseBoxIsGoneMergesNothing) {
    App app;
    app.screen = Screen::Review;
    app.file.openedKind = FileKind::Video;
    handOverScan(app).scan.frameTimes = {0, 1, 2};
    mergeFollow(app, 0, 1, FollowResult{{Box{2, 1, 21, 20}}, {}});
    EXPECT_TRUE(app.file.userBoxes.empty());
    // A box at that index whose anchors are elsewhere is not another box's to take.
    app.file.userBoxes.resize(1);
    placeAnchor(app.file.userBoxes[0], 2, Box{5, 5, 30, 30}, 3);
    mergeFollow(app, 0, 1, FollowResult{{Box{2, 1, 21, 20}}, {}});
    ASSERT_EQ(app.file.userBoxes[0].anchors.size(), 1u);
    EXPECT_TRUE(app.file.userBoxes[0].anchors[0].forward.empty());
    EXPECT_EQ(app.file.userBoxes[0].boxes.size(), 1u);
}

TEST(ShowError, AnEmptyDetailReadsSomethingWentWrong) {
    App app;
    showError(app, kCouldntSaveTitle, "", Screen::Review);
    EXPECT_EQ(app.errorDetail, kSomethingWentWrong);
    EXPECT_EQ(app.errorReturn, Screen::Review);
}

#if !defined(__SANITIZE_ADDRESS__)
// Reads the process's current address-space size from /proc, in bytes.
static size_t addressSpaceBytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %zu kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

// In a child process, leave no room for a thread's stack: the job must end as
// failed instead of taking the program down or leaving it waiting forever.
[[noreturn]] static void runJobWithoutRoomForAThread() {
    // The C library keeps the stacks of ended threads for reuse; threads that
    // wait here take them all, so the job's thread needs fresh memory.
    std::atomic<bool> release{false};
    std::vector<std::thread> holders;
    for (int i = 0; i < 16; ++i)
        holders.emplace_back([&release] {
            while (!release.load()) std::this_thread::yield();
        });
    App app;
    app.screen = Screen::Scanning;
    rlimit limit{addressSpaceBytes() + (1 << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    runJob(app, [](JobControl&, Failure&) { return true; });
    bool ok = app.job.jobState.load() == JobState::Failed && !app.jobThread.joinable() &&
              app.job.jobMessage == kSomethingWentWrong;
    finishJob(app);
    ok = ok && app.screen == Screen::Home && app.errorTitle == kCantOpenTitle &&
         app.errorDetail == kSomethingWentWrong;
    release.store(true);
    for (std::thread& t : holders) t.join();
    std::_Exit(ok ? 0 : 1);
}

#endif

TEST(RunJob, AThreadThatCannotBeMadeEndsTheJobAsFailed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping needs the address space this test takes away";
#else
    EXPECT_EXIT(runJobWithoutRoomForAThread(), testing::ExitedWithCode(0), "");
#endif
}
