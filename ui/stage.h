#pragma once
// ui/stage: the picture area of the review screen: the photo or the video frame
// the player last rendered, with every face that will be hidden already hidden;
// the user's boxes on it; and for a video the player bar, then the note box.
// Interface thread.
#include <imgui.h>

#include "app/app.h"

// Draws the stage into the area [min, max) of window pixels the review screen
// gives it (the player bar and the note box take their room at its bottom).
void drawStage(App& app, ImVec2 min, ImVec2 max);
