#pragma once
// ui/layout: where a centred block goes in the main viewport.
#include <imgui.h>

#include "app/app.h"

// Top left of a block of w x h pixels: centred across, 46 % down the free
// height but never closer than 24 points to the top; whole pixels.
ImVec2 placeBlock(const App& app, float w, float h);
