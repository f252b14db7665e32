// The preview player thread against the real frame loop: its preview size, its
// first frame, playing to the end and starting again from the beginning.
#include "app/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/preview.h"
#include "base/preview_size.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/handed_scan.h"
#include "tests/support/paths.h"

namespace {

// A 3840 x 2160 clip of 8 frames at 4 per second, made once per test program
// in a folder of the test's own (ctest runs the tests side by side). The slow
// rate leaves a quarter second between frames, so a frame the player shows is
// still on the stage when the test looks.
std::string fourKClip() {
    static const std::string path = [] {
        const std::string dir =
            freshTempDir(std::string("player-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::string out = dir + "/4k.mp4";
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=4 -t 2 "
                                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }();
    return path;
}

// A scan result with the video's own frame times and no faces.
bool scanWithoutFaces(const std::string& path, ScanResult& scan) {
    VideoInfo info;
    Failure failure;
    const ReaderPtr reader = openVideo(path, info, failure);
    if (!reader) return false;
    Yuv frame;
    int64_t time = 0;
    while (read(*reader, frame, time, failure) == ReadOutcome::Frame) scan.frameTimes.push_back(time);
    scan.frameWidth = scan.displayWidth = info.width;
    scan.frameHeight = scan.displayHeight = info.height;
    scan.fps = info.fps;
    scan.regions.resize(scan.frameTimes.size());
    scan.segments.assign(scan.frameTimes.size(), 0);
    return true;
}

class Player : public GuiTest {
protected:
    void TearDown() override {
        stopPlayer(app);
        GuiTest::TearDown();
    }
    // Draws frames until `done` holds; the deadline only stops a hung test.
    bool framesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

}  // namespace

TEST(PreviewSize, LongerSideAtMost1280) {
    struct Case {
        int32_t w, h, pw, ph;
    } cases[] = {{3840, 2160, 1280, 720}, {640, 360, 640, 360}, {2160, 3840, 720, 1280},
                 {4096, 2304, 1280, 720}, {1281, 3, 1280, 3},   {1, 1, 1, 1}, {5000, 1, 1280, 1}};
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        previewSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.pw) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.ph) << c.w << " x " << c.h;
    }
}

TEST_F(Player, FourKPreviewsAt1280AndPlaysAgainFromTheStartAtTheEnd) {
    app.file.openedPath = fourKClip();
    app.file.openedKind = FileKind::Video;
    ScanOutput& out = handOverScan(app);
    ASSERT_TRUE(scanWithoutFaces(app.file.openedPath, out.scan));
    const std::vector<int64_t>& times = out.scan.frameTimes;
    ASSERT_EQ(times.size(), 8u);
    app.screen = Screen::Review;
    out.previewStartTime = times[2];
    startPlayer(app);
    ASSERT_TRUE(framesUntil([&] { return app.previewTexture != nullptr; }));
    EXPECT_EQ(app.previewTextureWidth, 1280);
    EXPECT_EQ(app.previewTextureHeight, 720);
    EXPECT_EQ(app.shownFrameTime, times[2]) << "paused on the review's first frame";
    EXPECT_FALSE(app.player.playing.load());

    togglePlay(app);
    EXPECT_EQ(app.player.seekRequest.load(), -1) << "not at the end: plays on from here";
    ASSERT_TRUE(framesUntil([&] { return !app.player.playing.load(); }));
    ASSERT_TRUE(framesUntil([&] { return app.shownFrameTime == times.back(); }))
        << "the last frame stays on the stage";

    togglePlay(app);
    EXPECT_TRUE(app.player.playing.load());
    ASSERT_TRUE(framesUntil([&] { return app.shownFrameTime < times.back(); }));
    EXPECT_EQ(app.shownFrameTime, times.front()) << "played again from the first frame";
    EXPECT_FALSE(app.player.previewFailed.load());
}

TEST_F(Player, AVideoThatCantBeOpenedSaysSo) {
    app.file.openedPath = sharedPath("testdata/videos/truncated.mp4");
    app.file.openedKind = FileKind::Video;
    ScanResult& scan = handOverScan(app).scan;
    scan.frameTimes = {0, 333333};
    scan.displayWidth = 640;
    scan.displayHeight = 360;
    app.screen = Screen::Review;
    startPlayer(app);
    ASSERT_TRUE(framesUntil([&] { return app.player.previewFailed.load(); }));
    EXPECT_EQ(app.previewTexture, nullptr);
}

// The player reads what it was handed when it started: the opened file's record
// may be replaced meanwhile (as opening another file does) and the player
// plays on from its own share of the scan.
TEST_F(Player, PlaysWhatItWasHandedWhateverBecomesOfTheFileRecord) {
    app.file.openedPath = fourKClip();
    app.file.openedKind = FileKind::Video;
    {
        ScanOutput& out = handOverScan(app);
        ASSERT_TRUE(scanWithoutFaces(app.file.openedPath, out.scan));
    }
    const std::vector<int64_t> times = app.file.scanned->scan.frameTimes;
    app.screen = Screen::Review;
    startPlayer(app);
    ASSERT_TRUE(framesUntil([&] { return app.previewTexture != nullptr; }));
    app.file = OpenedFile();  // the record's scan and path are gone; the player's are not
    app.player.playing.store(true);
    ASSERT_TRUE(framesUntil([&] { return !app.player.playing.load(); }));
    ASSERT_TRUE(framesUntil([&] { return app.shownFrameTime == times.back(); }));
    EXPECT_FALSE(app.player.previewFailed.load());
}
