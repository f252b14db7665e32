#pragma once
// app/draw_frame: everything one frame builds, between ImGui::NewFrame and ImGui::Render.
#include "app/app.h"

// The wait the next pass may sleep for: 33 ms while anything moves, else 250.
int32_t framePace(const App& app, int64_t nowMs);

// Sets the pace, collects a finished job and the newest preview frame, acts on
// the keys, then draws the main window.
void drawFrame(App& app);
