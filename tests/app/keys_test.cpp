// The keys that apply everywhere, through the real event path and frame: what
// each key does depends on what the window shows, and nothing acts while a
// question is up.
#include "app/keys.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/gui_fixture.h"
#include "tests/support/handed_scan.h"
#include "track/user_box.h"

namespace {

// A reviewed photo (or a video of two frames) with one box drawn and selected.
void reviewWithABox(App& app, bool video) {
    // A reference into the scan the app now holds, so the lines below fill in the app's own copy.
    ScanResult& scan = handOverScan(app).scan;
    app.file.openedKind = video ? FileKind::Video : FileKind::Jpeg;
    scan.isPhoto = !video;
    scan.displayWidth = 640;
    scan.displayHeight = 480;
    // The number of times sets the frame count for all that follows: two for a video, one for a
    // photo. The regions and the anchor's frame count are taken from it and must agree.
    scan.frameTimes = video ? std::vector<int64_t>{0, 10000000} : std::vector<int64_t>{0};
    scan.regions.resize(scan.frameTimes.size());
    UserBox u;
    placeAnchor(u, 0, Box{100, 100, 150, 160}, int32_t(scan.frameTimes.size()));
    app.file.userBoxes = {u};
    // Runs parallel to userBoxes, so the one box needs one entry, even a null one.
    app.boxThumbnails = {nullptr};
    app.selectedBox = 0;
    app.screen = Screen::Review;
}

// One row: set brings the app into a state, the key is pressed once, and after tells whether the
// result is right.
struct Case {
    const char* what;
    std::function<void(App&)> set;
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::function<bool(const App&)> after;
};

}  // namespace

TEST_F(GuiTest, EachKeyActsOnWhatTheWindowShows) {
    const Case cases[] = {
        {"Escape ends drawing mode before it deselects",
         [](App& a) {
             // Drawing mode and a selected box are both on, so a single Escape has to end the
             // first and leave the second.
             reviewWithABox(a, false);
             a.drawingMode = true;
         },
         SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [](const App& a) { return !a.drawingMode && a.selectedBox == 0; }},
        {"Escape deselects the box", [](App& a) { reviewWithABox(a, false); }, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE,
         [](const App& a) { return a.selectedBox == -1 && a.file.userBoxes.size() == 1; }},
        {"Backspace deletes the selected box", [](App& a) { reviewWithABox(a, false); }, SDLK_BACKSPACE,
         SDL_SCANCODE_BACKSPACE, [](const App& a) { return a.file.userBoxes.empty() && a.selectedBox == -1; }},
        {"Space plays a video", [](App& a) { reviewWithABox(a, true); }, SDLK_SPACE, SDL_SCANCODE_SPACE,
         [](const App& a) { return a.player.playing.load(); }},
        {"Space does nothing to a photo", [](App& a) { reviewWithABox(a, false); }, SDLK_SPACE, SDL_SCANCODE_SPACE,
         [](const App& a) { return !a.player.playing.load(); }},
        {"Escape on Saved goes back to the review",
         [](App& a) {
             reviewWithABox(a, false);
             a.file.savePath = "/home/me/photo-obscurio.jpg";
             a.screen = Screen::Saved;
         },
         SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [](const App& a) { return a.screen == Screen::Review; }},
        {"the review's keys wait while the error card is over it",
         [](App& a) {
             // Backspace would delete the selected box here, as an earlier row shows, so a box
             // that survives proves the card held the key back.
             reviewWithABox(a, false);
             a.errorDetail = "The disk is full.";
             a.errorReturn = Screen::Review;
         },
         SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE,
         [](const App& a) { return a.file.userBoxes.size() == 1 && !a.errorDetail.empty(); }},
        {"the review's keys wait while the replace question is up",
         [](App& a) {
             reviewWithABox(a, false);
             a.replacePath = "/home/me/photo-obscurio.jpg";
         },
         SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE,
         [](const App& a) { return a.file.userBoxes.size() == 1 && !a.replacePath.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share the fixture's app, and reviewWithABox doesn't touch these four fields.
        // Without the reset, the error card of one row would still be up in the next and hold back
        // its key.
        app.errorDetail.clear();
        app.replacePath.clear();
        app.drawingMode = false;
        app.player.playing.store(false);
        c.set(app);
        // Draws the new state once before the key arrives, so the key meets the window as the row
        // describes it.
        frame();
        pressKey(app, c.key, c.scancode, [&] { frame(); });
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, with the trace
        // naming the row.
        EXPECT_TRUE(c.after(app));
    }
}
