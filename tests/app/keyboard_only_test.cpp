// The window used with the keyboard alone, through the real event path: a
// whole job with no mouse event at all (the prompt instead of a dialog, a face
// kept, an effect chosen, a box drawn, moved and resized, the copy saved), and
// the places where a key must go to the control that has the focus ring
// rather than to the window's shortcut.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/open_set.h"
#include "base/sentences.h"
#include "tests/support/desktop_stubs.h"
#include "tests/support/file_hash.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/paths.h"
#include "ui/look.h"
#include "ui/set_list.h"

namespace fs = std::filesystem;

namespace {

class KeyboardOnly : public GuiTest {
protected:
    DesktopStubs stubs;

    void key(SDL_Keycode k, SDL_Scancode s, SDL_Keymod mod = SDL_KMOD_NONE) {
        pressKey(app, k, s, [&] { frame(); }, mod);
    }
    void tab(int times = 1, SDL_Keymod mod = SDL_KMOD_NONE) {
        for (int i = 0; i < times; ++i) key(SDLK_TAB, SDL_SCANCODE_TAB, mod);
    }
    // Ctrl+A and the path typed into the prompt's field, then Enter.
    void typePath(const std::string& path) {
        ASSERT_TRUE(until([&] { return app.promptMode != PromptMode::Closed; }, 20));
        for (int i = 0; i < 3; ++i) frame();
        key(SDLK_A, SDL_SCANCODE_A, SDL_KMOD_LCTRL);
        typeText(app, path, [&] { frame(); });
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        EXPECT_EQ(app.promptMode, PromptMode::Closed);
    }
    // Pixels of the look's Accent within `r` pixels around the window point.
    int accentAround(const Screenshot& shot, ImVec2 at, int r) {
        int n = 0;
        for (int y = int(at.y) - r; y <= int(at.y) + r; ++y)
            for (int x = int(at.x) - r; x <= int(at.x) + r; ++x)
                n += x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.rgb(x, y) == 0x2F6FEB;
        return n;
    }
};

}  // namespace

TEST_F(KeyboardOnly, AWholePhotoJobWithoutTheMouse) {
    stubs = installDesktopStubs("keys-job");
    removeDialogs(stubs);
    const std::string source = sharedPath("testdata/photos/two_people.jpg");
    UnchangedFile original(source);
    const std::string target = freshTempDir("keys-job") + "/copy.png";
    frame();

    key(SDLK_O, SDL_SCANCODE_O, SDL_KMOD_LCTRL);
    typePath(source);
    ASSERT_TRUE(until([&] { return app.screen == Screen::Review || !app.errorDetail.empty(); }));
    ASSERT_EQ(app.screen, Screen::Review) << app.errorDetail;
    frame();
    const ScanResult& scan = app.file.scanned->scan;
    ASSERT_GE(scan.faces.size(), 2u);

    // The first Tab lands on the first face; Space keeps it visible, and its
    // tooltip shows beside it with the ring.
    tab();
    key(SDLK_SPACE, SDL_SCANCODE_SPACE);
    EXPECT_EQ(app.file.keepVisible.at(size_t(scan.faces[0].track)), 1);
    EXPECT_EQ(app.file.keepVisible.at(size_t(scan.faces[1].track)), 0);
    frame();
    EXPECT_TRUE(says(kVisibleTip)) << "the focused face explains itself";
    // The right arrow goes to the second face; Enter toggles it too.
    key(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(app.file.keepVisible.at(size_t(scan.faces[1].track)), 1);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(app.file.keepVisible.at(size_t(scan.faces[1].track)), 0) << "and back";

    // On from the last face: "Draw a box", then the effect choice, where the
    // arrows choose.
    tab(int(scan.faces.size()) - 1);
    frame();
    EXPECT_TRUE(says(kDrawTipPhoto)) << "the focused button explains itself";
    tab();
    EXPECT_EQ(app.file.effect, Effect::Blur);
    key(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(app.file.effect, Effect::Pixelate);
    key(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(app.file.effect, Effect::BlackBox);
    key(SDLK_LEFT, SDL_SCANCODE_LEFT);
    EXPECT_EQ(app.file.effect, Effect::Pixelate);

    // Back to "Draw a box": Enter turns drawing on and hands the keyboard to
    // the picture, where Enter places a box in the middle.
    tab(2, SDL_KMOD_LSHIFT);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(app.drawingMode);
    frame();
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_EQ(app.file.userBoxes.size(), 1u);
    EXPECT_FALSE(app.drawingMode);
    EXPECT_EQ(app.selectedBox, 0);
    const Box placed = app.file.userBoxes[0].boxes.at(0);
    const float w = float(scan.displayWidth), h = float(scan.displayHeight);
    EXPECT_NEAR((placed.x1 + placed.x2) / 2, w / 2, 1);
    EXPECT_NEAR((placed.y1 + placed.y2) / 2, h / 2, 1);

    // Arrows move it, Shift takes larger steps, Ctrl resizes it.
    key(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    const Box moved = app.file.userBoxes[0].boxes.at(0);
    EXPECT_GT(moved.x1, placed.x1);
    EXPECT_FLOAT_EQ(moved.x2 - moved.x1, placed.x2 - placed.x1);
    EXPECT_FLOAT_EQ(moved.y1, placed.y1);
    key(SDLK_DOWN, SDL_SCANCODE_DOWN, SDL_KMOD_LSHIFT);
    const Box lower = app.file.userBoxes[0].boxes.at(0);
    EXPECT_NEAR(lower.y1 - moved.y1, 10 * (moved.x1 - placed.x1), 1.5f) << "Shift: ten times the step";
    key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, SDL_KMOD_LCTRL);
    const Box wider = app.file.userBoxes[0].boxes.at(0);
    EXPECT_FLOAT_EQ(wider.x1, lower.x1);
    EXPECT_GT(wider.x2, lower.x2);
    EXPECT_FLOAT_EQ(wider.y2, lower.y2);

    // The picture's focus ring is drawn in Accent along its edge.
    const Screenshot shot = frame();
    int ring = 0;
    for (int y = 0; y < shot.height; ++y) ring += shot.rgb(shot.width / 4, y) == 0x2F6FEB;
    EXPECT_GE(ring, 2);

    // Ctrl+S: no dialog, so the prompt; the copy is saved where it was typed.
    key(SDLK_S, SDL_SCANCODE_S, SDL_KMOD_LCTRL);
    typePath(target);
    ASSERT_TRUE(until([&] { return app.screen == Screen::Saved || !app.errorDetail.empty(); }));
    ASSERT_EQ(app.screen, Screen::Saved) << app.errorDetail;
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(app.file.effect, Effect::Pixelate);
}

TEST_F(KeyboardOnly, TheFocusRingIsDrawnInTheLooksColourAndOnlyWhenMovingByKeys) {
    frame();
    const ShownText* open = shown("Open video or photo");
    ASSERT_NE(open, nullptr);
    Screenshot before = frame();
    tab();
    Screenshot after = frame();
    // The button is the first control of Home; its ring runs round it.
    const float bw = pillWidth("Open video or photo", 200);
    const ImVec2 left(open->pos.x + semiBoldFont->CalcTextSizeA(pt(15), 1e9f, 0, "Open video or photo").x / 2 - bw / 2 - pt(3),
                      open->pos.y + pt(6));
    EXPECT_EQ(accentAround(before, left, 2), 0);
    EXPECT_GT(accentAround(after, left, 2), 0);
    // A click anywhere hides it again.
    click(app, 5, 5, [&] { frame(); });
    EXPECT_EQ(accentAround(frame(), left, 2), 0);
}

// A set's list by keys: Tab reaches its rows, the row with the keyboard shows the ring
// (there is no other Accent in a settled list), and Enter opens that file.
TEST_F(KeyboardOnly, TheSetListsRowsShowTheRingAndOpenWithEnter) {
    stubs = installDesktopStubs("keys-set");
    openPaths(app, {sharedPath("testdata/photos/obama.jpg"), sharedPath("testdata/photos/two_people.jpg")});
    ASSERT_TRUE(setSettled());
    frame();
    ASSERT_EQ(app.set.shown, 0);
    const ShownText* header = shown("2 files");
    ASSERT_NE(header, nullptr);
    const float left = header->pos.x - pt(16), top = header->pos.y - pt(14);
    const float width = setListWidth(app.viewportWidth / uiScale);
    auto accentInList = [&](const Screenshot& shot) {
        int n = 0;
        for (int y = int(top); y < int(float(shot.height) - pt(76)); ++y)
            for (int x = std::max(int(left), 0); x < std::min(int(left + width), shot.width); ++x) n += shot.rgb(x, y) == 0x2F6FEB;
        return n;
    };
    EXPECT_EQ(accentInList(frame()), 0);
    int tabs = 0;
    while (accentInList(frame()) == 0 && tabs < 40) tab(), ++tabs;
    ASSERT_GT(accentInList(frame()), 0) << "no row of the list took the keyboard in " << tabs << " Tabs";
    fs::create_directories(buildPath("screenshots"));
    EXPECT_TRUE(writePng(frame(), buildPath("screenshots/keys-set-list-ring.png")));
    // The first row reached is the file shown; the next one is the other file.
    tab();
    ASSERT_GT(accentInList(frame()), 0) << "the second row";
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(until([&] { return app.set.shown == 1; }, 20)) << "Enter opens the row with the ring";
}
