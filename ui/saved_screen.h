#pragma once
// ui/saved_screen: the screen after a copy was saved (see saved_screen.cpp).
#include "app/app.h"

// Where the copy went, and what to do next.
void drawSaved(App& app);
