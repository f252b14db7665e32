#pragma once
// ui/main_window: the one full-window interface window, each frame: it draws
// what shownNow says (the error card, About, or the screen), then the overlay
// above it all. Interface thread.
#include "app/app.h"

void drawMainWindow(App& app);
