// app/title: keeps the window title in step with what the window shows; called
// on the interface thread after anything that changes the screen or the file,
// and once a frame. A screen reader reads a window's title as it changes: the
// title is how it learns that the screen changed.
#include "app/title.h"

#include <SDL3/SDL.h>

#include "base/file_name.h"
#include "base/sentences.h"

std::string windowTitle(const App& app) {
    std::string place;
    switch (shownNow(app)) {
    case Shown::ErrorCard:
        place = app.errorTitle.empty() ? kUntitledErrorTitle : app.errorTitle;
        break;
    case Shown::About:
        place = "About";
        break;
    case Shown::Screen:
        if (app.screen == Screen::Scanning) place = kFindingFaces;
        else if (app.screen == Screen::Saving) place = isPhoto(app.file) ? kSavingPhoto : kSavingVideo;
        else if (app.screen == Screen::Saved) place = kSaved;
        break;
    }
    std::string title = place.empty() ? "" : place + " \xE2\x80\x94 ";
    if (app.screen != Screen::Home && !app.file.openedPath.empty())
        title += fileNameOf(app.file.openedPath) + " \xE2\x80\x94 ";
    return title + "Obscurio";
}

void updateTitle(App& app) {
    const std::string title = windowTitle(app);
    if (title == app.lastTitle) return;
    if (app.window) SDL_SetWindowTitle(app.window, title.c_str());
    app.lastTitle = title;
}
