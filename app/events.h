#pragma once
// app/events: what the shell does with each SDL event after ImGui has seen it.
#include <SDL3/SDL_events.h>

#include "app/app.h"

void handleEvent(App& app, const SDL_Event& event);
