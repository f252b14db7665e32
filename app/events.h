#pragma once
// app/events: what the shell does with each SDL event after ImGui has seen it:
// files dragged and dropped, and the answers of the system dialogs.
#include <SDL3/SDL_events.h>

#include "app/app.h"

void handleEvent(App& app, const SDL_Event& event);
