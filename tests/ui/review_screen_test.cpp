// The review, progress and drop screens on made-up job and scan states: what
// they say and how they lay out, without running a job.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <imgui_internal.h>

#include "base/clock.h"
#include "base/sentences.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/handed_scan.h"
#include "track/user_box.h"

// Scan times count in units of 100 nanoseconds, ten million to the second.
static const int64_t kSecond = 10000000;

// A scan that found `faces` faces to list and `small` small or brief ones.
static void madeUpScan(App& app, int faces, int small, bool video) {
    // The reference points into the scan that the app now holds, so the lines below fill it in
    // place and no job has to run.
    ScanResult& scan = handOverScan(app).scan;
    app.file.openedKind = video ? FileKind::Video : FileKind::Jpeg;
    scan.isPhoto = !video;
    scan.displayWidth = 640;
    scan.displayHeight = 480;
    // Two frames, at 0 and 1 second; the regions have one entry for each.
    scan.frameTimes = {0, kSecond};
    scan.regions.resize(2);
    // Listed faces come first and small ones after them, each with a track. keepVisible below is
    // indexed by track and must have the same length.
    scan.tracks.resize(size_t(faces + small));
    // Face 0 therefore runs from 0:00 to 0:07, and face 1 begins and ends at 0:01.
    for (int i = 0; i < faces; ++i)
        // Even faces are seen for 7 s, odd ones in a single frame.
        scan.faces.push_back(FaceItem{i, i * kSecond, i * kSecond + (i % 2 ? 0 : 7 * kSecond), 1, 40, -1});
    scan.smallCount = small;
    // Zero means hidden, so each face starts out hidden.
    app.file.keepVisible.assign(scan.tracks.size(), 0);
    app.file.openedPath = video ? "/home/me/clip.mp4" : "/home/me/photo.jpg";
    app.screen = Screen::Review;
}

// Every tile shows the hidden chip, so the number of different left edges among the chips is the
// number of columns. Eight faces are enough to fill the widest row of four.
TEST_F(GuiTest, TheFacesGridHasColumnsByTheWindowsWidth) {
    madeUpScan(app, 8, 0, false);
    struct Case {
        float scale;
        // The limits are in points, not pixels: 1998 pixels at scale 2 are 999 points and still
        // give two columns, 2000 pixels are 1000 points and give three.
        int width, columns;
    } cases[] = {{1, 999, 2}, {1, 1000, 3}, {1, 1499, 3}, {1, 1500, 4}, {2, 1998, 2}, {2, 2000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels at scale " << c.scale);
        applyLook(c.scale);
        frame(c.width, int(740 * c.scale));
        // The second frame is the one examined, after the first has let Dear ImGui settle its
        // sizes.
        frame(c.width, int(740 * c.scale));
        std::set<float> columns;
        for (const ShownText& t : texts)
            if (t.text == kHiddenChip) columns.insert(t.pos.x);
        EXPECT_EQ(int(columns.size()), c.columns);
    }
}

TEST_F(GuiTest, TheFacesPanelSaysWhatTheScanFound) {
    struct Case {
        int faces, small;
        bool video;
        const char* heading;
        const char* hint;
        const char* smallLine;  // null: none
        // A face seen for a while shows its start and end with an en dash between; one seen in a
        // single frame shows one time. The literal is split after \x93 because the hex escape
        // would otherwise take in the 0 that follows.
        std::vector<std::string> times;
    } cases[] = {
        {0, 0, true, kNoFacesFound, kDrawIfMissed, nullptr, {}},
        {0, 3, true, kEveryFaceHidden, kAllSmallOrBrief, "+3 small or brief faces, always hidden", {}},
        {1, 1, false, kOneFace, kClickToKeep, kOneSmallFace, {}},
        {2, 0, true, "2 faces", kClickToKeep, nullptr, {"0:00\xE2\x80\x93" "0:07", "0:01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        madeUpScan(app, c.faces, c.small, c.video);
        frame(1100, 740);
        frame(1100, 740);
        EXPECT_NE(shown(c.heading), nullptr);
        EXPECT_TRUE(says(c.hint));
        // Where no line about small faces is expected, none may appear in other words either.
        EXPECT_EQ(says("small or brief face"), c.smallLine != nullptr);
        if (c.smallLine) {
            EXPECT_TRUE(says(c.smallLine));
        }
        int timeLines = 0;
        // A time line is recognised by its colon and its size of 13.5 pixels. Counting them
        // catches extra ones, which looking up the expected times would miss.
        for (const ShownText& t : texts) timeLines += t.text.find(':') != std::string::npos && t.sizePx == 13.5f;
        EXPECT_EQ(timeLines, int(c.times.size())) << "a photo's tiles have no time line";
        for (const std::string& time : c.times) EXPECT_NE(shown(time), nullptr) << time;
        EXPECT_NE(shown(c.video ? kSaveVideo : kSavePhoto), nullptr);
    }
}

TEST_F(GuiTest, ATileClickedTwiceIsHiddenAgain) {
    madeUpScan(app, 3, 0, false);
    frame();
    frame();
    const ShownText* chip = shown(kHiddenChip);
    ASSERT_NE(chip, nullptr);
    // The position is copied because the next frame records its texts anew, and the chip's own
    // wording changes after the click.
    const ImVec2 at(chip->pos.x + 5, chip->pos.y + 5);
    click(app, at.x, at.y, [&] { frame(); });
    // Only the entry of the clicked face's track changes.
    EXPECT_EQ(app.file.keepVisible, (std::vector<uint8_t>{1, 0, 0}));
    frame();
    EXPECT_NE(shown(kVisibleChip), nullptr);
    click(app, at.x, at.y, [&] { frame(); });
    EXPECT_EQ(app.file.keepVisible, (std::vector<uint8_t>{0, 0, 0}));
    frame();
    EXPECT_EQ(shown(kVisibleChip), nullptr);
}

TEST_F(GuiTest, TheEffectStripAndTheSaveButtonAnswer) {
    madeUpScan(app, 1, 0, true);
    frame();
    frame();
    ASSERT_TRUE(clickText("Pixelate"));
    EXPECT_EQ(app.file.effect, Effect::Pixelate);
    ASSERT_TRUE(clickText("Black box"));
    EXPECT_EQ(app.file.effect, Effect::BlackBox);

    // While a box is followed the save button is disabled and Ctrl+S does nothing.
    app.file.followBox = 0;
    app.job.jobState.store(JobState::Running);
    frame();
    // clickText only tells that the words were found and clicked. The button is still drawn while
    // disabled, so this succeeds, and the checks below show that nothing came of it.
    ASSERT_TRUE(clickText(kSaveVideo));
    pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL);
    EXPECT_FALSE(app.dialogOpen);
    EXPECT_EQ(app.promptMode, PromptMode::Closed);
    // Both fields go back together: a followed box without a running job would be a state of its
    // own.
    app.job.jobState.store(JobState::Idle);
    app.file.followBox = -1;
}

// One list goes through selecting, deleting, deselecting and moving a start, then the same keys
// and clicks while a job runs. The steps build on each other, so their order matters.
TEST_F(GuiTest, TheBoxesListSelectsDeletesAndRenumbers) {
    madeUpScan(app, 1, 0, true);  // frames at 0 and 1 s; the stage shows frame 0
    const Box box{100, 100, 150, 160};
    // Boxes 1 and 3 lie on the first frame and box 2 on the second. With two frames and nothing
    // followed, each covers its own frame only.
    for (int32_t frame : {0, 1, 0}) {
        UserBox u;
        placeAnchor(u, frame, box, 2);
        app.file.userBoxes.push_back(u);
        // Boxes and thumbnails are matched by index, so both lists must grow and shrink together.
        app.boxThumbnails.push_back(nullptr);
    }
    frame();
    EXPECT_NE(shown(kBoxesYouDrew), nullptr);
    ASSERT_NE(shown("Box 3"), nullptr);
    EXPECT_NE(shown("0:01"), nullptr) << "box 2 covers the second frame only";

    // A box with nothing at the frame shown is shown where it starts.
    app.player.playing.store(true);
    // Box 2 has nothing at frame 0, so selecting it stops playback and asks for its first frame,
    // at 1 second.
    ASSERT_TRUE(clickText("Box 2"));
    EXPECT_EQ(app.selectedBox, 1);
    EXPECT_FALSE(app.player.playing.load());
    EXPECT_EQ(app.player.seekRequest.load(), kSecond);
    // -1 stands for no request. Clearing it by hand makes any later request show up as new.
    app.player.seekRequest.store(-1);
    frame();
    ASSERT_TRUE(clickText("Delete box"));
    EXPECT_EQ(app.selectedBox, -1);
    // The middle box goes, so the former box 3 is now at index 1 and is called "Box 2".
    ASSERT_EQ(app.file.userBoxes.size(), 2u);
    EXPECT_EQ(app.boxThumbnails.size(), 2u);
    frame();
    EXPECT_EQ(shown("Box 3"), nullptr) << "numbered again from 1";
    EXPECT_NE(shown("Box 2"), nullptr);

    // (A frame after each click: the rows move as the selected one grows.)
    ASSERT_TRUE(clickText("Box 1"));
    EXPECT_EQ(app.selectedBox, 0);
    EXPECT_EQ(app.player.seekRequest.load(), -1) << "it has a box at the frame shown";
    frame();
    ASSERT_TRUE(clickText("Box 1"));
    EXPECT_EQ(app.selectedBox, -1) << "a second click deselects";

    // "Starts here" after the box's end moves its end there too.
    frame();
    ASSERT_TRUE(clickText("Box 2"));
    app.shownFrameTime = kSecond;
    frame();
    ASSERT_TRUE(clickText("Starts here"));
    // Its only frame was 0. Starting at frame 1 carries the end along and leaves a single box
    // there, instead of an empty range.
    EXPECT_EQ(app.file.userBoxes[1].firstFrame, 1);
    EXPECT_EQ(app.file.userBoxes[1].boxes.size(), 1u);

    // Nothing changes while a job runs; then Delete removes the selected box.
    app.job.jobState.store(JobState::Running);
    frame();
    // The row's words can still be found and clicked during a job, but the click, the Delete key
    // and the other row must all leave the list and the selection alone.
    ASSERT_TRUE(clickText("Delete box"));
    pressKey(app, SDLK_DELETE, SDL_SCANCODE_DELETE, [&] { frame(); });
    frame();
    ASSERT_TRUE(clickText("Box 1"));
    EXPECT_EQ(app.file.userBoxes.size(), 2u);
    EXPECT_EQ(app.selectedBox, 1);
    app.job.jobState.store(JobState::Idle);
    // The same key works as soon as the job is idle, which shows that the job alone held it back.
    pressKey(app, SDLK_DELETE, SDL_SCANCODE_DELETE, [&] { frame(); });
    ASSERT_EQ(app.file.userBoxes.size(), 1u);
    EXPECT_EQ(app.selectedBox, -1);
}

// A newly selected row cut off by the list's bottom edge is scrolled fully into
// view; a row in view leaves the list where it was.
TEST_F(GuiTest, TheSelectedBoxScrollsIntoViewOnlyWhenCutOff) {
    madeUpScan(app, 1, 0, true);
    // From two boxes, which fit, up to seven, so the selected last row meets the list's bottom
    // edge at different heights.
    for (size_t count = 2; count <= 7; ++count) {
        SCOPED_TRACE(testing::Message() << count << " boxes");
        app.file.userBoxes.assign(count, UserBox());
        for (UserBox& u : app.file.userBoxes) placeAnchor(u, 0, Box{10, 10, 60, 60}, 2);
        // Resized along with the boxes, since the two lists share their index.
        app.boxThumbnails.assign(count, nullptr);
        app.selectedBox = -1;
        frame();
        // The list keeps its scroll position between the counts. Its window is found by a part of
        // its name, because Dear ImGui builds a child window's name from its parent's name, its
        // own label and an id.
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "/grid_")) ImGui::SetScrollY(w, 0);
        // A scroll set from outside takes effect when the window is next begun, so one frame
        // passes before the first row's position is noted.
        frame();
        const float firstBefore = shown("Box 1")->pos.y;
        app.selectedBox = int32_t(count) - 1;
        app.scrollToBox = true;
        frame();
        frame();
        const ShownText* del = shown("Delete box");
        const ShownText* draw = shown(kDrawABox);
        ASSERT_NE(del, nullptr);
        ASSERT_NE(draw, nullptr);
        // The row ends 8 points under its delete button; the list 16 above "Draw a box"'s button.
        EXPECT_LE(del->pos.y + 8 + 16, draw->pos.y - 19 - 16 + 1);
        // Two rows are in view without scrolling, so selecting the last one must not move the
        // first.
        if (count == 2) {
            EXPECT_EQ(shown("Box 1")->pos.y, firstBefore);
        }
        // The request is used up once; left set, it would pull the list back after the user
        // scrolled away.
        EXPECT_FALSE(app.scrollToBox);
    }
}

TEST_F(GuiTest, TheProgressCardShowsFramesPercentageAndTimeLeft) {
    struct Case {
        const char* name;
        int64_t total, done;
        // Progress is in thousandths: 400 reads as 40%, and 4 as 0%. The time left follows from
        // the time spent: 20 s for 40% leaves 20 x 600 / 400 = 30 s, and 60 s leaves 90 s, shown
        // as 2 minutes.
        int32_t progress;
        int64_t elapsedMs;
        const char* frames;  // null: no frame line
        const char* right;
    } cases[] = {
        {"a photo", 0, 0, 400, 20000, nullptr, "About 30 seconds left  \xC2\xB7  40%"},
        {"more done than counted", 1200, 1300, 990, 1000, "Frame 1,200 of 1,200", "99%"},
        {"too early to tell", 30864, 120, 4, 60000, "Frame 120 of 30,864", "0%"},
        {"a minute in", 30864, 12345, 400, 60000, "Frame 12,345 of 30,864", "About 2 minutes left  \xC2\xB7  40%"},
    };
    app.file.openedPath = "/home/me/clip.mp4";
    app.screen = Screen::Scanning;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // More frames can be done than were counted; the card then shows the total for both, 1,200
        // of 1,200, not 1,300.
        app.job.jobTotal.store(c.total);
        app.job.jobDone.store(c.done);
        app.job.jobProgress.store(c.progress);
        // The start is put back by the wanted time right before drawing, so the time spent is that
        // plus the little that passes until the frame.
        app.job.jobStartMs.store(steadyMs() - c.elapsedMs);
        frame(800, 600);
        EXPECT_NE(shown(kFindingFaces), nullptr);
        EXPECT_NE(shown("clip.mp4"), nullptr);
        // A job without a total has no frame line at all, not one with zeros.
        EXPECT_EQ(says("Frame "), c.frames != nullptr);
        if (c.frames) {
            EXPECT_NE(shown(c.frames), nullptr);
        }
        EXPECT_NE(shown(c.right), nullptr);
    }
}

// The longest run of the accent colour on any row: the bar's fill.
static int longestAccentRun(const Screenshot& s) {
    int best = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0, run = 0; x < s.width; ++x) {
            // Any other colour ends the run, and run begins at 0 on each row, so pieces on
            // different rows are never joined.
            run = s.rgb(x, y) == 0x2F6FEB ? run + 1 : 0;
            best = std::max(best, run);
        }
    return best;
}

TEST_F(GuiTest, TheProgressBarFillIsNeverThinnerThanItsRoundEnds) {
    app.screen = Screen::Saving;
    app.file.openedKind = FileKind::Video;
    app.file.savePath = "/home/me/clip-obscurio.mp4";
    for (float scale : {1.0f, 2.0f}) {
        applyLook(scale);
        // With no progress yet, no pixel on the card may have the accent colour, so the bar must
        // be the only thing that uses it.
        app.job.jobProgress.store(0);
        EXPECT_EQ(longestAccentRun(frame(int(800 * scale), int(600 * scale))), 0) << "no fill before any progress";
        EXPECT_NE(shown(kSavingVideo), nullptr);
        EXPECT_NE(shown("clip-obscurio.mp4"), nullptr);
        app.job.jobProgress.store(1);
        // Half of the bar is 214 points, so its full width is 428. One thousandth of that is under
        // half a point, yet 8 points are drawn, enough for the two round ends.
        EXPECT_NEAR(longestAccentRun(frame(int(800 * scale), int(600 * scale))), 8 * scale, 2);
        app.job.jobProgress.store(500);
        EXPECT_NEAR(longestAccentRun(frame(int(800 * scale), int(600 * scale))), 214 * scale, 3);
    }
}

TEST_F(GuiTest, CancelAndEscapeAskTheJobToStopOnce) {
    app.screen = Screen::Scanning;
    app.file.openedPath = "/home/me/clip.mp4";
    frame();
    ASSERT_TRUE(clickText("Cancel"));
    EXPECT_TRUE(app.job.jobCancel.load());
    ASSERT_TRUE(clickText("Cancel")) << "the card stays until the job has ended";
    // A second click must not switch the request off again.
    EXPECT_TRUE(app.job.jobCancel.load());
    // Cleared by hand so that Escape has to set it by itself.
    app.job.jobCancel.store(false);
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
    EXPECT_TRUE(app.job.jobCancel.load());
}

TEST_F(GuiTest, FilesDraggedOverTheReviewShowTheDropOverlay) {
    madeUpScan(app, 1, 0, false);
    SDL_Event e{};
    // Only the start of a drag is sent, never its end, so the files still hover over the window
    // when the screen changes further down.
    e.type = SDL_EVENT_DROP_BEGIN;
    e.drop.windowID = SDL_GetWindowID(app.window);
    SDL_PushEvent(&e);
    pumpEvents(app);
    frame(800, 600);
    const ShownText* drop = shown(kDropToOpen);
    ASSERT_NE(drop, nullptr);
    EXPECT_FLOAT_EQ(drop->sizePx, 20) << "the overlay's words, not the home drop zone's";

    // The drag goes on, but home shows the same words at 18 pixels in its own zone, which is how
    // the test tells the two apart.
    app.screen = Screen::Home;
    frame(800, 600);
    drop = shown(kDropToOpen);
    ASSERT_NE(drop, nullptr);
    EXPECT_FLOAT_EQ(drop->sizePx, 18) << "home lights up its own drop zone instead";
}
