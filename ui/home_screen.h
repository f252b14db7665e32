#pragma once
// ui/home_screen: the screen shown when no file is open (see home_screen.cpp).
#include "app/app.h"

// The logo, title, tagline, the drop zone with the open button, the footer and
// the About link.
void drawHome(App& app);
