// app/events: the shell's share of the events (interface thread). Quit and
// display-scale changes belong to the frame loop; the rest arrive here.
#include "app/events.h"

void handleEvent(App& app, const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_DROP_BEGIN:
    case SDL_EVENT_DROP_POSITION:
        app.dragHover = !isBusy(app.screen) && app.jobState.load() != JobState::Running;
        break;
    case SDL_EVENT_DROP_COMPLETE:
    case SDL_EVENT_DROP_FILE:
        app.dragHover = false;
        break;
    default:
        break;
    }
}
