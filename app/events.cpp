// app/events: the shell's share of the events (interface thread). Quit and
// display-scale changes belong to the frame loop; the rest arrive here.
#include "app/events.h"

#include "app/dialogs.h"
#include "app/open_path.h"

void handleEvent(App& app, const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_DROP_BEGIN:
    case SDL_EVENT_DROP_POSITION:
        app.dragHover = !isBusy(app.screen) && app.jobState.load() != JobState::Running && !askingUser(app);
        break;
    case SDL_EVENT_DROP_COMPLETE:
        app.dragHover = false;
        break;
    case SDL_EVENT_DROP_FILE:
        // Several files dropped at once arrive one event each: the first one
        // starts a scan and openPath refuses the rest while it runs.
        app.dragHover = false;
        if (event.drop.data && !askingUser(app)) openPath(app, event.drop.data);
        break;
    default:
        if (app.wakeEventType != 0 && event.type == app.wakeEventType) takeDialogAnswer(app, event.user);
        break;
    }
}
