#pragma once
// app/frame_loop: start-up, the frame loop and shutdown of the one window.
// Everything here runs on the thread that runs the main function.
#include <imgui.h>

#include <string>
#include <vector>

#include "app/app.h"

// Window sizes for a display content scale; a scale not above 0 counts as 1.
struct StartSizes {
    float scale;
    int width, height;        // the window at start
    int minWidth, minHeight;  // the smallest the user may make it
};
StartSizes startSizes(float contentScale);

// SDL, the window, the renderer, ImGui and its backends, then appStart. False
// when SDL, the window or the renderer cannot be made (SDL_GetError says why;
// `app.window` is set if the window was made).
bool startUp(App& app);

// Once the backends run: the wake event, the semi-bold font, the logo, the title.
void appStart(App& app);

// Waits up to `waitMs` for an event, then hands it and every queued one to
// ImGui and handleEvent. Returns true when one of them was a quit event.
bool handleQueuedEvents(App& app, int32_t waitMs);

// The two halves of a frame around what it draws: the backends' and ImGui's
// new frame (a non-zero `viewport` replaces the window's size for the layout),
// then render into the renderer's current target without presenting.
void beginFrame(ImVec2 viewport = ImVec2(0, 0));
void endFrame(App& app);

// Builds one frame and renders it into the renderer's current target, without
// presenting. A non-zero `viewport` replaces the window's size for the layout.
void buildFrame(App& app, ImVec2 viewport = ImVec2(0, 0));

// One pass of the loop: events, then (unless minimized) a frame, presented.
// Returns false once a quit event was seen.
bool runPass(App& app);

// Stops the job, then the player, frees the textures and shuts SDL down.
void shutDown(App& app);

// The files named on the command line, made absolute, in order; empty names
// are left out.
std::vector<std::string> pathsToOpenAtStart(int argc, char** argv);

// The whole run: 0 after a normal quit, 1 when start-up failed. The paths of
// `openAtStart` are opened as if they had been dropped on the window together.
int obscurioMain(const std::vector<std::string>& openAtStart = {});
