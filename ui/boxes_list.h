#pragma once
// ui/boxes_list: the "Boxes you drew" list under the faces grid: one row per
// user box with its picture, name and time range; the selected row opens its
// actions ("Starts here", "Ends here", "Delete box"). Delete and Backspace
// are app/keys'. Interface thread only.
#include "app/app.h"

// The height the list takes at `width` pixels (0 without boxes).
float boxesListHeight(const App& app);

// Draws the list from the current cursor position, `width` pixels wide.
void drawBoxesList(App& app, float width);

