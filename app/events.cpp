// app/events: the shell's share of the events (interface thread). Quit and
// display-scale changes belong to the frame loop; the rest arrive here.
#include "app/events.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/dialogs.h"
#include "app/open_path.h"
#include "app/save_copy.h"
#include "app/save_all.h"
#include "app/save_names.h"
#include "app/open_set.h"

// What a dialog's answer leads to: opening or saving the chosen path, nothing
// after a cancel, or the typed-path prompt when the dialog could not be shown.
static void takeDialogAnswer(App& app, const SDL_UserEvent& answer) {
    app.dialogOpen = false;
    const DialogKind kind = DialogKind(answer.code);
    const char* path = static_cast<const char*>(answer.data1);
    if (path) {
        if (kind == DialogKind::Open) openPaths(app, dialogPaths(path));
        else if (kind == DialogKind::Save && app.screen == Screen::Review) saveCopyAs(app, path, true);
        else if (kind == DialogKind::Folder) saveAllTo(app, path);
        return;
    }
    if (!answer.data2) return;  // cancelled
    const bool saving = kind != DialogKind::Open;
    if (saving ? app.screen != Screen::Review : !dialogAllowed(app)) return;
    // No dialog could be shown (no portal and no zenity, say): ask in the window.
    app.promptMode = kind == DialogKind::Save ? PromptMode::Save : saving ? PromptMode::SaveAll : PromptMode::Open;
    app.promptFocus = true;
    std::string text = kind == DialogKind::Save ? defaultSaveName(app.file.openedPath, app.file.openedKind) : std::string();
    text.resize(std::min(text.size(), app.promptText.size() - 1));
    std::memcpy(app.promptText.data(), text.c_str(), text.size() + 1);
}

void handleEvent(App& app, const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_DROP_BEGIN:
        app.dropped.clear();
        [[fallthrough]];
    case SDL_EVENT_DROP_POSITION:
        app.dragHover = !isBusy(app.screen) && app.job.jobState.load() != JobState::Running && !askingUser(app);
        break;
    case SDL_EVENT_DROP_COMPLETE: {
        // Several files dropped at once arrive one event each, then this: they
        // open together, one file as ever, several (or a folder) as a set.
        app.dragHover = false;
        std::vector<std::string> paths = std::move(app.dropped);
        app.dropped.clear();
        if (!askingUser(app)) openPaths(app, paths);
        break;
    }
    case SDL_EVENT_DROP_FILE:
        app.dragHover = false;
        if (event.drop.data) app.dropped.emplace_back(event.drop.data);
        break;
    default:
        if (app.wakeEventType != 0 && event.type == app.wakeEventType) takeDialogAnswer(app, event.user);
        break;
    }
}
