// Start-up sizes, the loop's pace, the start-up failure path, the frame
// hand-over from the player and shutting down while a job runs.
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/draw_frame.h"
#include "app/job_thread.h"
#include "app/navigation.h"
#include "app/open_path.h"
#include "app/preview.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/handed_scan.h"

// The unscaled window is 1100 x 740 with a minimum of 760 x 540, and every other row is that times
// the scale: 1.75 gives 1925 x 1295 and 1330 x 945. Zero and negative scales must come out as 1.
TEST(StartSizes, ScaleTheWindowAndItsMinimumTruncating) {
    struct Case {
        float contentScale;
        StartSizes expected;
    };
    const Case cases[] = {
        {1.0f, {1.0f, 1100, 740, 760, 540}},
        {1.5f, {1.5f, 1650, 1110, 1140, 810}},
        {1.25f, {1.25f, 1375, 925, 950, 675}},
        {0.0f, {1.0f, 1100, 740, 760, 540}},   // a display that reports no scale
        {-2.0f, {1.0f, 1100, 740, 760, 540}},
        {1.75f, {1.75f, 1925, 1295, 1330, 945}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentScale);
        StartSizes s = startSizes(c.contentScale);
        EXPECT_EQ(s.scale, c.expected.scale);
        EXPECT_EQ(s.width, c.expected.width);
        EXPECT_EQ(s.height, c.expected.height);
        EXPECT_EQ(s.minWidth, c.expected.minWidth);
        EXPECT_EQ(s.minHeight, c.expected.minHeight);
    }
}

TEST(FramePace, FastWhileAnythingMovesSlowOtherwise) {
    const int64_t now = 100000;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; now is a
        // constant, which they may read without a capture.
        void (*set)(App&);
        int32_t pace;
    };
    // The two live rows sit on either side of the limit: a live time of now + 1 still counts,
    // while one equal to now is already over.
    const Case cases[] = {
        {"idle", [](App&) {}, 250},
        {"job running", [](App& a) { a.job.jobState.store(JobState::Running); }, 33},
        {"job ended, not yet collected", [](App& a) { a.job.jobState.store(JobState::Done); }, 250},
        {"playing", [](App& a) { a.player.playing.store(true); }, 33},
        {"files dragged over", [](App& a) { a.dragHover = true; }, 33},
        {"live for a while yet", [](App& a) { a.liveUntilMs = now + 1; }, 33},
        {"live time over", [](App& a) { a.liveUntilMs = now; }, 250},
        {"seek with no player to take it", [](App& a) { a.player.seekRequest.store(5); }, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new App for each row keeps one row's playing or dragging state from speeding up the
        // next.
        App app;
        c.set(app);
        EXPECT_EQ(framePace(app, now), c.pace);
    }
}

TEST(StartUp, AFailingRendererPrintsSdlsErrorAndReturns1) {
    // Environment variables outrank ordinary hints, so override them.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "no-such-renderer", SDL_HINT_OVERRIDE);
    testing::internal::CaptureStderr();
    int status = obscurioMain();
    std::string err = testing::internal::GetCapturedStderr();
    // The override would otherwise stay in force for the rest of the process, and later tests
    // could not make a renderer.
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    SDL_Quit();  // the failure path leaves SDL up on purpose
    EXPECT_EQ(status, 1);
    // SDL may print notes of its own; ours is one whole line.
    size_t at = err.rfind("Obscurio: ", 0) == 0 ? 0 : err.find("\nObscurio: ");
    ASSERT_NE(at, std::string::npos) << err;
    // In the second case the match begins at the newline before the message. Stepping over it
    // makes the next search find the newline that ends the message, not the one that precedes it.
    if (err[at] == '\n') ++at;
    size_t end = err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the line ends";
    EXPECT_GT(end - at, std::string("Obscurio: ").size()) << "SDL's reason follows";
}

// Plays the player's part in the hand-over, filling the whole frame under the lock. The byte count
// is separate from the size, so a test can offer a buffer that doesn't fit its picture; a whole
// one has w * h * 4 bytes.
static void offerFrame(App& app, int w, int h, size_t bytes, int64_t time) {
    std::lock_guard<std::mutex> lock(app.player.frameLock);
    app.player.frame.pixels.assign(bytes, 0x7F);
    app.player.frame.width = w;
    app.player.frame.height = h;
    app.player.frame.time = time;
    app.player.frame.fresh = true;
}

// Checks the real texture as well as the size the app remembers for it, since the two could drift
// apart. The ASSERT leaves only this helper, so the calling test goes on after a missing texture.
static void expectTexture(App& app, int w, int h) {
    ASSERT_NE(app.previewTexture, nullptr);
    float tw = 0, th = 0;
    SDL_GetTextureSize(app.previewTexture, &tw, &th);
    EXPECT_EQ(tw, w);
    EXPECT_EQ(th, h);
    EXPECT_EQ(app.previewTextureWidth, w);
    EXPECT_EQ(app.previewTextureHeight, h);
}

// The steps build on each other: each dropped frame must leave the texture or time of the last
// good one in place, so their order matters.
TEST_F(GuiTest, PreviewFramesAreTakenWhenFreshAndWhole) {
    offerFrame(app, 4, 2, 4 * 2 * 4, 1000);
    takePreviewFrame(app);
    expectTexture(app, 4, 2);
    EXPECT_EQ(app.shownFrameTime, 1000);
    EXPECT_FALSE(app.player.frame.fresh);
    // Kept to tell reuse from a new texture of the same size, which the size checks alone could
    // not.
    SDL_Texture* first = app.previewTexture;

    offerFrame(app, 4, 2, 4 * 2 * 4, 2000);  // same size: the texture is reused
    takePreviewFrame(app);
    EXPECT_EQ(app.previewTexture, first);
    EXPECT_EQ(app.shownFrameTime, 2000);

    offerFrame(app, 8, 8, 8 * 8 * 4 - 1, 3000);  // one byte short: dropped
    takePreviewFrame(app);
    expectTexture(app, 4, 2);
    EXPECT_EQ(app.shownFrameTime, 2000);
    // A dropped frame is still used up; otherwise the same bad frame would be looked at again on
    // each call.
    EXPECT_FALSE(app.player.frame.fresh);

    // A width of 0 needs 0 bytes, so the 64 offered are not too few; the frame has to be turned
    // down for its size.
    offerFrame(app, 0, 5, 64, 3500);  // no size: dropped
    takePreviewFrame(app);
    EXPECT_EQ(app.shownFrameTime, 2000);

    offerFrame(app, 6, 3, 6 * 3 * 4, 4000);  // a new size makes a new texture
    takePreviewFrame(app);
    expectTexture(app, 6, 3);
    EXPECT_EQ(app.shownFrameTime, 4000);

    {
        // The flag is still false from the last take, so changing the time alone must not count as
        // a new frame.
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        app.player.frame.time = 5000;  // not fresh: nothing happens
    }
    takePreviewFrame(app);
    EXPECT_EQ(app.shownFrameTime, 4000);

    releaseMedia(app);
    EXPECT_EQ(app.previewTexture, nullptr);
    EXPECT_EQ(app.shownFrameTime, 0);
}

// The job ends only when it sees the cancel, so a shutdown that joined without cancelling first
// would hang here. The join also matters to the test itself, because the job writes to sawCancel
// on this stack.
TEST_F(GuiTest, ShutdownCancelsAndJoinsARunningJobFirst) {
    std::atomic<bool> sawCancel{false};
    app.screen = Screen::Scanning;
    runJob(app, [&](JobControl& job, Failure&) {
        while (!job.jobCancel.load()) std::this_thread::yield();
        sawCancel.store(true);
        return false;
    });
    frame();
    EXPECT_EQ(app.job.jobState.load(), JobState::Running);
    shutDown(app);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_FALSE(app.jobThread.joinable());
    EXPECT_EQ(app.job.jobState.load(), JobState::Idle);
    EXPECT_EQ(app.window, nullptr);
}

// Uses 3 tracks but 4 thumbnail slots to show that the two lists are sized separately: keepVisible
// follows the tracks, faceThumbnails the slots. A whole slot is 96 * 96 * 4 = 36,864 bytes, and a
// slot of another length keeps its place as a null texture, so the later indices don't shift.
TEST_F(GuiTest, AFinishedScanHidesEveryFaceAndMakesThumbnailsOfWholeSlots) {
    app.screen = Screen::Scanning;
    ScanResult& scan = handOverScan(app).scan;
    scan.tracks.resize(3);
    scan.thumbnails = {std::vector<uint8_t>(96 * 96 * 4, 200), std::vector<uint8_t>(96 * 96 * 4 - 1, 200),
                           {}, std::vector<uint8_t>(96 * 96 * 4, 10)};
    // A choice left over from before the scan; it must give way to three zeros, not be extended.
    app.file.keepVisible = {1};
    // No thread runs here: setting the state by hand is enough for finishJob to collect the scan.
    app.job.jobState.store(JobState::Done);
    finishJob(app);
    EXPECT_EQ(app.screen, Screen::Review);
    EXPECT_EQ(app.file.keepVisible, std::vector<uint8_t>(3, 0));
    ASSERT_EQ(app.faceThumbnails.size(), 4u);
    EXPECT_NE(app.faceThumbnails[0], nullptr);
    EXPECT_EQ(app.faceThumbnails[1], nullptr) << "one byte short of a picture";
    EXPECT_EQ(app.faceThumbnails[2], nullptr);
    EXPECT_NE(app.faceThumbnails[3], nullptr);
    EXPECT_GT(app.liveUntilMs, 0);

    // A scan that found nothing.
    app.screen = Screen::Scanning;
    // Follows a scan with faces on purpose, so both lists must be emptied and not merely left
    // alone.
    handOverScan(app);
    app.job.jobState.store(JobState::Done);
    finishJob(app);
    EXPECT_EQ(app.screen, Screen::Review);
    EXPECT_TRUE(app.file.keepVisible.empty());
    EXPECT_TRUE(app.faceThumbnails.empty());
}
