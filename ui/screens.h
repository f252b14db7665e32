#pragma once
// ui/screens: the screens the main window chooses between (interface thread).
#include "app/app.h"

// The main window and its choice of screen, every frame.
void drawMainWindow(App& app);

// The home screen: logo, title, the drop zone with the open button, the footer
// and the About link.
void drawHome(App& app);
// The About screen: name, build, links and the scrolling credits.
void drawAbout(App& app);
// The error card over any screen: mark, title, detail and "Back".
void drawErrorCard(App& app);
// What "Back" and Escape do on the error card.
void dismissError(App& app);
