// The stage driven by synthetic mouse input through the real event path:
// drawing, selecting, moving and resizing boxes, the cursors, and the player
// bar's timeline. The picture is 640 x 360 and drawn at its own size at (20,
// 20), so a picture pixel is a window pixel offset by 20.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/preview.h"
#include "app/user_boxes.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/handed_scan.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/stage.h"

namespace {

constexpr float kLeft = 20, kTop = 20;

// Each test picks photo() or video() first, because placeBox() passes boxFrameCount(app) to the
// anchor it places. Input then goes through drag(), click() or pressKey(), which are given drawn()
// so that the stage is drawn as the events arrive, and the checks read the state left in app.
class Stage : public GuiTest {
protected:
    // Height handed to drawStage(). video() enlarges it by the room of the player bar, so the
    // picture above keeps its 360 pixels and the offset of 20 still holds.
    float areaHeight = 360;
    ScanOutput* out = nullptr;  // the opened file's scan, as the test makes it up

    void SetUp() override {
        GuiTest::SetUp();
        // At a scale of 1 the sizes in points used by the tests can be compared directly with
        // picture pixels.
        applyLook(1);
        app.screen = Screen::Review;
        out = &handOverScan(app);
        out->scan.displayWidth = 640;
        out->scan.displayHeight = 360;
        // The frame is shared with the player, so it is filled under its lock, which is held until
        // SetUp() returns.
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        // Four bytes a pixel, 921600 in all; width and height below must agree with this size.
        app.player.frame.pixels.assign(640 * 360 * 4, 90);
        app.player.frame.width = 640;
        app.player.frame.height = 360;
        app.player.frame.fresh = true;
    }

    // A photo is a scan with a single frame at time 0 and one entry of regions to match it.
    void photo() {
        app.file.openedKind = FileKind::Jpeg;
        out->scan.isPhoto = 1;
        out->scan.frameTimes = {0};
        out->scan.regions.resize(1);
    }

    // Ten frames a second apart; the stage shows frame 0. The player bar takes
    // its room under the picture.
    void video(int64_t duration) {
        app.file.openedKind = FileKind::Video;
        // Times count 10000000 to the second, so the frames lie at 0 to 9 s. They are appended: a
        // test that calls video() twice has to clear frameTimes in between, or the second call
        // leaves twenty times beside ten regions.
        for (int64_t i = 0; i < 10; i++) out->scan.frameTimes.push_back(i * 10000000);
        out->scan.regions.resize(10);
        out->videoInfo.duration = duration;
        // The bar is 40 high and begins 14 below the picture, which makes 414 in all. The
        // scrubbing test aims at the bar's middle, 360 + 14 + 20 below the top.
        areaHeight = 360 + 14 + 40;
    }

    // Runs one whole frame. The preview is taken over before the stage is drawn, so the picture
    // set in SetUp() is there from the first frame.
    void draw() {
        frameWith(app, [&] {
            takePreviewFrame(app);
            drawStage(app, ImVec2(kLeft, kTop), ImVec2(kLeft + 640, kTop + areaHeight));
        });
    }
    // Wraps draw() for the input helpers. The function holds only a pointer to the fixture, so it
    // must not outlive the test.
    std::function<void()> drawn() {
        return [this] { draw(); };
    }

    // Press at a, move to b, release: in picture pixels.
    void drag(ImVec2 a, ImVec2 b) {
        // The pointer arrives before the button goes down, then passes the midpoint on its way to
        // b, so a drag is more than one jump from press to release.
        moveMouse(app, kLeft + a.x, kTop + a.y, drawn());
        mouseButton(app, kLeft + a.x, kTop + a.y, true, drawn());
        moveMouse(app, kLeft + (a.x + b.x) / 2, kTop + (a.y + b.y) / 2, drawn());
        moveMouse(app, kLeft + b.x, kTop + b.y, drawn());
        mouseButton(app, kLeft + b.x, kTop + b.y, false, drawn());
    }

    // A box placed on frame 0 without following it.
    void placeBox(Box b) {
        UserBox u;
        placeAnchor(u, 0, b, boxFrameCount(app));
        app.file.userBoxes.push_back(u);
        // boxThumbnails runs parallel to userBoxes, one entry for each box at the same index, so
        // both grow together even though this box has no picture.
        app.boxThumbnails.push_back(nullptr);
    }
};

// The fatal check on null returns from this helper before b is read, but the calling test carries
// on.
void expectBox(const Box* b, Box want) {
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->x1, want.x1);
    EXPECT_FLOAT_EQ(b->y1, want.y1);
    EXPECT_FLOAT_EQ(b->x2, want.x2);
    EXPECT_FLOAT_EQ(b->y2, want.y2);
}

}  // namespace

TEST_F(Stage, ABoxDrawnSmallerThanTenPointsIsDropped) {
    photo();
    struct Case {
        // The signed distance dragged from (300, 200). The last case ends at (260, 170), so its
        // box must come out as 260, 170, 300, 200.
        float w, h;
        bool kept;
    } cases[] = {{9, 50, false}, {50, 9, false}, {10, 10, true}, {-40, -30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // A kept box changes the lists, the selection and the drawing mode, so all of them are
        // reset before the next case.
        app.file.userBoxes.clear();
        app.boxThumbnails.clear();
        app.selectedBox = -1;
        app.drawingMode = true;
        draw();
        drag(ImVec2(300, 200), ImVec2(300 + c.w, 200 + c.h));
        ASSERT_EQ(app.file.userBoxes.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(app.drawingMode, !c.kept) << "a kept box ends drawing mode";
        // A dropped box leaves nothing at index 0 to look at.
        if (!c.kept) continue;
        EXPECT_EQ(app.selectedBox, 0);
        EXPECT_TRUE(app.scrollToBox);
        // Dragged up and left, the corners come out sorted.
        expectBox(boxAtFrame(app.file.userBoxes[0], 0),
                  Box{std::min(300.0f, 300 + c.w), std::min(200.0f, 200 + c.h), std::max(300.0f, 300 + c.w),
                      std::max(200.0f, 200 + c.h)});
        EXPECT_EQ(app.file.userBoxes[0].picture.size(), size_t(ThumbnailBytes)) << "its picture comes from the stage";
        ASSERT_EQ(app.boxThumbnails.size(), 1u);
        EXPECT_NE(app.boxThumbnails[0], nullptr);
    }
}

// A move keeps the box's size when it meets an edge: 140 left and 575 down would put the 50 x 50
// box at (-40, 675), so it stops at (0, 310). A resize keeps the opposite corner fixed and clamps
// only the dragged one. A corner grabbed a few pixels off goes to the pointer itself, so a release
// at (400, 300) puts it exactly there.
TEST_F(Stage, MovingAndResizing) {
    photo();
    struct Case {
        const char* what;
        ImVec2 from, to;
        Box after;
    } cases[] = {
        {"a move stops at the left and bottom edges", ImVec2(125, 125), ImVec2(-15, 700), Box{0, 310, 50, 360}},
        {"a move inside the picture", ImVec2(125, 125), ImVec2(135, 105), Box{110, 80, 160, 130}},
        {"the top-left corner dragged past the opposite one flips", ImVec2(100, 100), ImVec2(190, 170),
         Box{150, 150, 190, 170}},
        {"the bottom-right corner, grabbed a few pixels off", ImVec2(156, 146), ImVec2(400, 300),
         Box{100, 100, 400, 300}},
        {"the bottom-left corner to the picture's corner", ImVec2(100, 150), ImVec2(-50, 500),
         Box{0, 100, 150, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.file.userBoxes.clear();
        app.boxThumbnails.clear();
        // Every case starts from the same box, since a drag changes the stored one.
        placeBox(Box{100, 100, 150, 150});
        app.selectedBox = 0;
        draw();
        drag(c.from, c.to);
        EXPECT_EQ(app.stage.mode, DragMode::None);
        expectBox(boxAtFrame(app.file.userBoxes[0], 0), c.after);
        EXPECT_EQ(app.selectedBox, 0);
    }
}

TEST_F(Stage, PressesSelectDeselectAndDoNothingWhileAJobRuns) {
    photo();
    placeBox(Box{100, 100, 150, 150});
    placeBox(Box{300, 100, 350, 150});
    draw();
    // A press on a box that is not selected selects it and moves it at once.
    drag(ImVec2(320, 120), ImVec2(330, 130));
    EXPECT_EQ(app.selectedBox, 1);
    expectBox(boxAtFrame(app.file.userBoxes[1], 0), Box{310, 110, 360, 160});
    // An empty part of the picture deselects.
    click(app, kLeft + 500, kTop + 300, drawn());
    EXPECT_EQ(app.selectedBox, -1);

    // Only the state is set and no job is started, which is enough for the stage to refuse
    // presses. It goes back to Idle at the end of the test.
    app.job.jobState.store(JobState::Running);
    click(app, kLeft + 120, kTop + 120, drawn());
    EXPECT_EQ(app.selectedBox, -1) << "no selection while a job runs";
    app.drawingMode = true;
    drag(ImVec2(400, 200), ImVec2(480, 280));
    EXPECT_EQ(app.file.userBoxes.size(), 2u) << "no drawing while a job runs";
    app.job.jobState.store(JobState::Idle);
}

// The two drags are equally long but differ in how much of the box changes. The corner shifts x2
// alone, one pixel in total; the move shifts x1 and x2, two pixels in total, and that is stored.
TEST_F(Stage, AChangeOfAPixelOrLessIsNotStored) {
    // In a video a stored change starts following the box again.
    video(100000000);
    placeBox(Box{100, 100, 150, 150});
    app.selectedBox = 0;
    draw();
    drag(ImVec2(150, 150), ImVec2(151, 150));
    EXPECT_EQ(app.job.jobState.load(), JobState::Idle) << "a corner nudged by a pixel is a click";
    expectBox(boxAtFrame(app.file.userBoxes[0], 0), Box{100, 100, 150, 150});
    drag(ImVec2(125, 125), ImVec2(126, 125));
    // Any state but Idle will do, so the check does not depend on how far the job has come.
    EXPECT_NE(app.job.jobState.load(), JobState::Idle) << "a move by a pixel changes two sides: followed again";
    EXPECT_EQ(app.file.followBox, 0);
}

TEST_F(Stage, CursorsSayWhatAPressWouldDo) {
    photo();
    placeBox(Box{100, 100, 150, 150});
    placeBox(Box{300, 100, 350, 150});
    // Only the selected box offers its corners and the move cursor; the inside of the other one
    // shows the hand. The points 7 pixels off a corner, such as (157, 143) for the corner at (150,
    // 150), still count as that corner.
    app.selectedBox = 0;
    struct Case {
        ImVec2 at;
        ImGuiMouseCursor cursor;
    } cases[] = {
        {ImVec2(100, 100), ImGuiMouseCursor_ResizeNWSE}, {ImVec2(157, 143), ImGuiMouseCursor_ResizeNWSE},
        {ImVec2(150, 100), ImGuiMouseCursor_ResizeNESW}, {ImVec2(93, 150), ImGuiMouseCursor_ResizeNESW},
        {ImVec2(125, 125), ImGuiMouseCursor_ResizeAll},  {ImVec2(320, 120), ImGuiMouseCursor_Hand},
        {ImVec2(500, 300), ImGuiMouseCursor_Arrow},
    };
    moveMouse(app, 5, 5, drawn());  // the mouse comes into the window first
    for (const Case& c : cases) {
        moveMouse(app, kLeft + c.at.x, kTop + c.at.y, drawn());
        draw();  // the stage lets later items take the mouse, so it is hovered a frame late
        EXPECT_EQ(ImGui::GetMouseCursor(), c.cursor) << c.at.x << ", " << c.at.y;
    }
}

TEST_F(Stage, ScrubbingPausesSeeksAndResumesOnlyIfItWasPlaying) {
    video(100000000);  // 10 s; frames from 0 to 9 s
    for (bool wasPlaying : {false, true}) {
        SCOPED_TRACE(wasPlaying ? "playing" : "paused");
        app.player.playing.store(wasPlaying);
        // -1 means that no seek is asked for. Without the reset, the request of the first pass
        // would still be there in the second.
        app.player.seekRequest.store(-1);
        draw();
        // The timeline runs from 56 points right of the stage's left to 16 left of the time slot.
        const float barY = kTop + 360 + 14 + 20;
        const float timeWidth = textSize(regularFont, pt(14), "00:00 / 00:00").x;
        const float left = kLeft + 56, right = kLeft + 640 - timeWidth - 16;
        moveMouse(app, left + (right - left) / 4, barY, drawn());
        mouseButton(app, left + (right - left) / 4, barY, true, drawn());
        EXPECT_FALSE(app.player.playing.load());
        EXPECT_TRUE(app.stage.scrubbing);
        // The bar's full width stands for the last frame's time, 9 s, and not for the duration of
        // 10 s. A quarter of it is 22500000, with 900000 allowed either way.
        EXPECT_NEAR(double(app.player.seekRequest.load()), 0.25 * 90000000, 0.01 * 90000000);
        // The button is still down, so the scrub goes on although the pointer has left the
        // timeline, and the release out there must end it too.
        moveMouse(app, right + 50, barY, drawn());
        EXPECT_EQ(app.player.seekRequest.load(), 90000000) << "past the end is the last frame";
        mouseButton(app, right + 50, barY, false, drawn());
        EXPECT_FALSE(app.stage.scrubbing);
        EXPECT_EQ(app.player.playing.load(), wasPlaying);
    }
}

TEST_F(Stage, TimeTextReservesRoomForHoursOnlyFromAnHour) {
    struct Case {
        // The first duration is 3599.9 s, which is cut to 59:59 and keeps the narrow slot; the
        // second is exactly one hour.
        int64_t duration;
        const char* widest;
        const char* text;
    } cases[] = {{35999000000, "00:00 / 00:00", "0:00 / 59:59"},
                 {36000000000, "00:00:00 / 00:00:00", "0:00 / 1:00:00"}};
    for (const Case& c : cases) {
        out->scan.frameTimes.clear();
        video(c.duration);
        // Forgets the texts of earlier frames, so a match can only come from the frame drawn next.
        texts.clear();
        draw();
        const ShownText* t = shown(c.text);
        ASSERT_NE(t, nullptr) << c.text;
        const float slot = textSize(regularFont, pt(14), c.widest).x;
        // The slot ends at the stage's right edge and is as wide as the widest text. The shorter
        // text begins at the slot's left edge, rounded down to a whole pixel, and so stays put as
        // its digits grow.
        EXPECT_FLOAT_EQ(t->pos.x, std::floor(kLeft + 640 - slot)) << c.text;
    }
}

TEST_F(Stage, TheKeysOfThePictureSeekInAVideo) {
    video(100000000);
    // The focus is asked for here and gets two frames to settle before it is relied on.
    app.stage.focusStage = true;
    draw();
    draw();
    ASSERT_TRUE(app.stage.keyFocus);
    auto key = [&](SDL_Keycode k, SDL_Scancode s) { pressKey(app, k, s, drawn()); };
    // The steps build on one another, as each arrow starts from the seek left by the step before;
    // they cannot be reordered on their own.
    const struct {
        SDL_Keycode key;
        SDL_Scancode scancode;
        int64_t seek;
    } steps[] = {
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 10000000},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 20000000},  // from the seek asked for, not the frame still shown
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 10000000},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0},  // never before the first frame
        {SDLK_END, SDL_SCANCODE_END, 90000000},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 90000000},  // nor after the last
        {SDLK_HOME, SDL_SCANCODE_HOME, 0},
    };
    for (const auto& s : steps) {
        key(s.key, s.scancode);
        EXPECT_EQ(app.player.seekRequest.load(), s.seek) << SDL_GetKeyName(s.key);
    }
    EXPECT_TRUE(app.stage.keyFocus) << "the arrows stay on the picture";
}

TEST_F(Stage, TheKeysOfThePicturePlaceSelectMoveAndResizeBoxes) {
    photo();
    app.stage.focusStage = true;
    draw();
    draw();
    auto key = [&](SDL_Keycode k, SDL_Scancode s, SDL_Keymod mod = SDL_KMOD_NONE) {
        pressKey(app, k, s, drawn(), mod);
    };
    key(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(app.player.seekRequest.load(), -1) << "a photo has nothing to seek";

    // Drawing mode: Enter places a box a quarter of the shorter side, in the middle.
    app.drawingMode = true;
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_EQ(app.file.userBoxes.size(), 1u);
    EXPECT_FALSE(app.drawingMode);
    EXPECT_EQ(app.selectedBox, 0);
    // A quarter of 360 is 90, and the middle is (320, 180), so the box reaches 45 to each side of
    // it.
    expectBox(boxAtFrame(app.file.userBoxes[0], 0), Box{275, 135, 365, 225});

    // One box is carried through all steps. Eight steps of 20 up from y = 115 would pass the edge,
    // so it stops at 0 with its height of 90. Sixty steps of 2 would take 120 off a width of 90,
    // so the width stops at 10.
    const struct {
        const char* what;
        SDL_Keycode key;
        SDL_Scancode scancode;
        SDL_Keymod mod;
        int times;
        Box after;
    } steps[] = {
        {"a step is two points", SDLK_RIGHT, SDL_SCANCODE_RIGHT, SDL_KMOD_NONE, 1, Box{277, 135, 367, 225}},
        {"Shift: twenty", SDLK_UP, SDL_SCANCODE_UP, SDL_KMOD_LSHIFT, 1, Box{277, 115, 367, 205}},
        {"a move stops at the edge", SDLK_UP, SDL_SCANCODE_UP, SDL_KMOD_LSHIFT, 8, Box{277, 0, 367, 90}},
        {"Ctrl resizes by the bottom right corner", SDLK_DOWN, SDL_SCANCODE_DOWN, SDL_KMOD_LCTRL, 1,
         Box{277, 0, 367, 92}},
        {"never below ten points", SDLK_LEFT, SDL_SCANCODE_LEFT, SDL_KMOD_LCTRL, 60, Box{277, 0, 287, 92}},
        {"never past the picture", SDLK_RIGHT, SDL_SCANCODE_RIGHT, SDL_Keymod(SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT), 40,
         Box{277, 0, 640, 92}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < s.times; ++i) key(s.key, s.scancode, s.mod);
        expectBox(boxAtFrame(app.file.userBoxes[0], 0), s.after);
    }

    // Enter goes through the boxes shown, and round again.
    placeBox(Box{500, 300, 550, 350});
    // placeBox() leaves the selection on box 0, so the first Enter goes on to box 1 and the second
    // wraps round.
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(app.selectedBox, 1);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(app.selectedBox, 0);
}
