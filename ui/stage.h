#pragma once
// ui/stage: the picture area of the review screen. Interface thread.
#include <imgui.h>

#include "app/app.h"

// Draws the stage into the rectangle [min, max) of window pixels: the preview
// texture fitted and centred on the dark stage, or a line saying why there is
// no picture yet.
void drawStage(App& app, ImVec2 min, ImVec2 max);
