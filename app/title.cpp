// app/title: keeps the window title in step with the opened file; called on
// the interface thread after anything that changes the screen or the file.
#include "app/title.h"

#include <SDL3/SDL.h>

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void updateTitle(App& app) {
    std::string title = "Obscurio";
    if (app.screen != Screen::Home && !app.openedPath.empty())
        title = fileNameOf(app.openedPath) + " \xE2\x80\x94 Obscurio";
    if (title == app.lastTitle) return;
    if (app.window) SDL_SetWindowTitle(app.window, title.c_str());
    app.lastTitle = title;
}
