// Screenshots of the screens of the window's flow, at scale 1 and 2, for
// people to look at: progress, the review of a photo and of a video, the
// typed-path prompt, the replace question and the Saved screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "app/choices.h"
#include "base/sentences.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/paths.h"

static int countColour(const Screenshot& s, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) n += s.rgb(x, y) == rgb;
    return n;
}

class FlowScreenshots : public GuiTest {
protected:
    // Calls set once per scale, after the look is applied, so a state that depends on time is
    // fresh for both pictures. A failed ASSERT in here leaves this helper only, and the calling
    // test goes on.
    void shoot(const std::string& name, const std::function<void()>& set) {
        for (int scale : {1, 2}) {
            SCOPED_TRACE(name + " at scale " + std::to_string(scale));
            applyLook(float(scale));
            set();
            // Dear ImGui sizes some things from the frame before, so the layout gets three frames
            // to settle before the one that is kept.
            for (int i = 0; i < 3; ++i) frame(1100 * scale, 740 * scale);
            Screenshot s = frame(1100 * scale, 740 * scale);
            ASSERT_EQ(s.width, 1100 * scale);
            EXPECT_GT(countColour(s, 0xFFFFFF), 10000) << "a card or a panel";
            std::string path = buildPath("screenshots/" + name + "@" + std::to_string(scale) + "x.png");
            EXPECT_TRUE(writePng(s, path)) << path;
        }
        // Later steps of a test, such as opening a file, draw at scale 1 again.
        applyLook(1);
    }
    void openAndWait(const std::string& path) {
        dropFiles(app, {path}, [&] { frame(); });
        // An error ends the wait as well, so a file that can't be opened fails at once with its
        // detail instead of running out the time.
        ASSERT_TRUE(until([&] { return app.screen == Screen::Review || !app.errorDetail.empty(); }));
        ASSERT_EQ(app.screen, Screen::Review) << app.errorDetail;
    }
};

TEST_F(FlowScreenshots, EveryScreenOfTheFlow) {
    std::filesystem::create_directories(buildPath("screenshots"));
    shoot("progress", [&] {
        app.file.openedPath = "/home/me/Videos/A long holiday film with a very long name that will not fit the card.mp4";
        app.screen = Screen::Scanning;
        app.job.jobProgress.store(400);
        app.job.jobDone.store(12345);
        app.job.jobTotal.store(30864);
        // 400 of 1000 done after 60 seconds leaves 60 x 600 / 400 = 90 seconds for the card to
        // announce.
        app.job.jobStartMs.store(steadyMs() - 60000);
    });
    // No job ran behind the progress card, so nothing else would leave that screen.
    app.screen = Screen::Home;

    openAndWait(sharedPath("testdata/photos/two_people.jpg"));
    // One face is switched to visible so that the picture doesn't show hidden tiles alone. at(0)
    // throws, and so fails the test, if the scan found no face.
    toggleFace(app, app.file.scanned->scan.faces.at(0).track);
    shoot("review-photo", [] {});
    shoot("prompt-save", [&] {
        app.promptMode = PromptMode::Save;
        std::snprintf(app.promptText.data(), app.promptText.size(), "%s", "/home/me/Pictures/two_people-obscurio.jpg");
    });
    // The prompt stays up until its mode is closed, and would cover the next picture.
    app.promptMode = PromptMode::Closed;
    shoot("replace", [&] { app.replacePath = "/home/me/Pictures/two_people-obscurio.jpg"; });
    // A path in replacePath is what puts the question up; clearing it takes the question away.
    app.replacePath.clear();
    shoot("saved", [&] {
        app.file.savePath = "/home/me/Pictures/Holidays 2024/two_people-obscurio.jpg";
        app.screen = Screen::Saved;
    });
    app.screen = Screen::Review;

    openAndWait(sharedPath("testdata/videos/hamilton-mp3.mp4"));
    shoot("review-video", [] {});
    shoot("prompt-open", [&] {
        app.promptMode = PromptMode::Open;
        app.promptText[0] = 0;
    });
    app.promptMode = PromptMode::Closed;
}

// The review of an HLG video made like a phone's: the stage, the thumbnails and the
// preview tone-mapped for this screen, and the note saying the copy stays HDR.
TEST_F(FlowScreenshots, ReviewOfAnHlgVideo) {
    std::filesystem::create_directories(buildPath("screenshots"));
    const std::string clip = freshTempDir("flow-hlg") + "/hamilton-hlg.mp4";
    // ffmpeg converts the first two seconds from BT.709 to HLG with BT.2020 colours in 10 bits,
    // without sound. The last colour options also label the stream as HLG; converted pixels
    // without that label would not be recognisable as HDR. The quotes keep paths with spaces in
    // one piece.
    std::system(("ffmpeg -v error -nostdin -y -i '" + sharedPath("testdata/videos/hamilton.mp4") +
                 "' -t 2 -an -vf zscale=tin=bt709:pin=bt709:min=bt709:t=arib-std-b67:p=bt2020:m=bt2020nc:npl=203,"
                 "format=yuv420p10le -c:v libx265 -preset ultrafast -tag:v hvc1 -x265-params log-level=error "
                 "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc '" + clip + "'")
                    .c_str());
    openAndWait(clip);
    EXPECT_NE(app.file.scanned->videoNotes.find(kNoteHdr), std::string::npos);
    EXPECT_FALSE(app.file.scanned->scan.faces.empty()) << "the tone-mapped frames still show faces";
    shoot("review-hlg-video", [] {});
}
