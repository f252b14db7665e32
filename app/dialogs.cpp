// app/dialogs: starts the system dialogs. The callback runs on whatever thread
// SDL uses (zenity's answer comes from a thread of SDL's own), so it touches
// no program state and only pushes an event.
#include "app/dialogs.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <string>

#include "app/save_names.h"

// SDL reads the filters until the callback runs, so they live for the program.
static const SDL_DialogFileFilter kOpenFilters[] = {
    {"Videos and photos", "mp4;mov;m4v;jpg;jpeg;png;heic;heif;avif;webp"},
    {"All files", "*"},
};
static const SDL_DialogFileFilter kVideoFilter = {"MP4 video", "mp4"};
static const SDL_DialogFileFilter kPngFilter = {"PNG image", "png"};
static const SDL_DialogFileFilter kJpegFilter = {"JPEG image", "jpg;jpeg"};

// The callback learns both the event type and the dialog from its user data.
static void* answerTag(const App& app, DialogKind kind) {
    return reinterpret_cast<void*>(uintptr_t(app.wakeEventType) << 2 | uintptr_t(kind));
}

static void SDLCALL dialogAnswered(void* tag, const char* const* files, int) {
    SDL_Event e{};
    e.type = uint32_t(uintptr_t(tag) >> 2);
    e.user.code = int32_t(uintptr_t(tag) & 3);
    if (!files) {
        e.user.data2 = SDL_strdup(SDL_GetError());
    } else if (files[0] && files[0][0]) {
        // A cancel in zenity arrives as one empty name, not as an empty list.
        size_t size = 1;
        for (const char* const* f = files; *f; ++f) size += std::strlen(*f) + 1;
        char* list = static_cast<char*>(SDL_malloc(size));
        if (list) {
            char* at = list;
            for (const char* const* f = files; *f; ++f) at = std::strcpy(at, *f) + std::strlen(*f) + 1;
            *at = '\0';
        }
        e.user.data1 = list;
    }
    if (!SDL_PushEvent(&e)) {
        SDL_free(e.user.data1);
        SDL_free(e.user.data2);
    }
}

std::vector<std::string> dialogPaths(const char* data) {
    std::vector<std::string> paths;
    for (const char* at = data; at && *at; at += std::strlen(at) + 1) paths.emplace_back(at);
    return paths;
}

bool dialogAllowed(const App& app) {
    return !app.dialogOpen && app.job.jobState.load() != JobState::Running && !isBusy(app.screen);
}

void showOpenDialog(App& app) {
    if (!dialogAllowed(app)) return;
    app.dialogOpen = true;
    SDL_ShowOpenFileDialog(dialogAnswered, answerTag(app, DialogKind::Open), app.window, kOpenFilters, 2, nullptr,
                           true);
}

void showSaveAllDialog(App& app) {
    if (!dialogAllowed(app) || !isSet(app.set) || app.screen != Screen::Review) return;
    app.dialogOpen = true;
    SDL_ShowOpenFolderDialog(dialogAnswered, answerTag(app, DialogKind::Folder), app.window, nullptr, false);
}

static bool endsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && SDL_strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

void showSaveDialog(App& app) {
    if (!dialogAllowed(app)) return;
    app.saveSuggestion = defaultSaveName(app.file.openedPath, app.file.openedKind);
    const SDL_DialogFileFilter* filter = !isPhoto(app.file)                             ? &kVideoFilter
                                         : endsWithNoCase(app.saveSuggestion, ".png") ? &kPngFilter
                                                                                      : &kJpegFilter;
    app.dialogOpen = true;
    SDL_ShowSaveFileDialog(dialogAnswered, answerTag(app, DialogKind::Save), app.window, filter, 1,
                           app.saveSuggestion.c_str());
}
