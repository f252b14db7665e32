// The window title says what the window shows, as a screen reader reads it.
#include "app/title.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/sentences.h"

// Each case starts with clip.mp4 open on a new App and then changes only what it needs. What the
// window is doing comes first in the title, then the file's name without its folder, then the
// program's name.
TEST(WindowTitle, FollowsWhatTheWindowShows) {
    const std::string dash = " \xE2\x80\x94 ";
    const struct {
        const char* what;
        std::function<void(App&)> set;
        std::string title;
    } cases[] = {
        {"Home, whatever was open before", [](App&) {}, "Obscurio"},
        {"a scan", [](App& a) { a.screen = Screen::Scanning; },
         std::string(kFindingFaces) + dash + "clip.mp4" + dash + "Obscurio"},
        {"the review", [](App& a) { a.screen = Screen::Review; }, "clip.mp4" + dash + "Obscurio"},
        {"a photo being saved",
         [](App& a) {
             // The wording depends on the kind of file, so this case replaces the open video with
             // a photo.
             a.screen = Screen::Saving;
             a.file.openedPath = "/p/me.jpg";
             a.file.openedKind = FileKind::Jpeg;
         },
         std::string(kSavingPhoto) + dash + "me.jpg" + dash + "Obscurio"},
        {"Saved", [](App& a) { a.screen = Screen::Saved; }, std::string(kSaved) + dash + "clip.mp4" + dash + "Obscurio"},
        {"the error card over Home",
         [](App& a) {
             // The screen is still Home here, so clip.mp4 stays out of the title although it is
             // open.
             a.errorTitle = kCantOpenTitle;
             a.errorDetail = kOpensWhichFiles;
         },
         std::string(kCantOpenTitle) + dash + "Obscurio"},
        {"an error card without a title, over the review",
         [](App& a) {
             // errorTitle stays empty, so a general title has to stand in for it.
             a.screen = Screen::Review;
             a.errorDetail = kSomethingWentWrong;
         },
         std::string(kUntitledErrorTitle) + dash + "clip.mp4" + dash + "Obscurio"},
        {"About over the review",
         [](App& a) {
             a.screen = Screen::Review;
             a.showAbout = true;
         },
         "About" + dash + "clip.mp4" + dash + "Obscurio"},
    };
    for (const auto& c : cases) {
        // A new App for each case keeps one case's screen, error or About flag out of the next.
        App app;
        app.file.openedPath = "/v/clip.mp4";
        app.file.openedKind = FileKind::Video;
        // Runs after the video is filled in, so that a case can replace it.
        c.set(app);
        EXPECT_EQ(windowTitle(app), c.title) << c.what;
    }
}
