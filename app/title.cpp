// app/title: keeps the window title in step with the opened file; called on
// the interface thread after anything that changes the screen or the file.
#include "app/title.h"

#include <SDL3/SDL.h>

#include "base/file_name.h"

void updateTitle(App& app) {
    std::string title = "Obscurio";
    if (app.screen != Screen::Home && !app.file.openedPath.empty())
        title = fileNameOf(app.file.openedPath) + " \xE2\x80\x94 Obscurio";
    if (title == app.lastTitle) return;
    if (app.window) SDL_SetWindowTitle(app.window, title.c_str());
    app.lastTitle = title;
}
