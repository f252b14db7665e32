#pragma once
// ui/player_bar: under a video's stage, the play button, the timeline the user
// scrubs and the time shown; and under the bar (or a photo's stage) the note
// box with the video's warnings. Interface thread only.
#include <imgui.h>

#include "app/app.h"

// Whether the stage has a player bar: a video with frames.
bool hasPlayerBar(const App& app);

// The bar, 40 points high, with its top-left at `min`, `width` pixels wide.
void drawPlayerBar(App& app, ImVec2 min, float width);

// Height of the note box for `width` pixels, 0 without notes.
float noteBoxHeight(const App& app, float width);
void drawNoteBox(const App& app, ImVec2 min, float width);
