#pragma once
// The real window, look and frame loop code on SDL's dummy or offscreen video
// driver, with frames rendered into a texture and read back, and synthetic
// input pushed through the same event path as the program's.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom

    // RGB of one pixel packed as 0xRRGGBB.
    uint32_t rgb(int x, int y) const;
};

// startUp on the test drivers; false (with SDL's error in `error`) if it failed.
bool startGui(App& app, std::string& error);

// Runs the real event step without waiting.
void pumpEvents(App& app);

// One frame through the real frame code. With width and height 0 the window's
// own size is the viewport; otherwise the layout gets that viewport.
Screenshot renderFrame(App& app, int width = 0, int height = 0);

// One frame that draws `body` in a plain full-window window instead of the screens.
Screenshot frameWith(App& app, const std::function<void()>& body);

// Synthetic input, in window pixels. Each event goes through the real event
// step and is followed by one `frame`, so ImGui sees a press and its release
// on separate frames.
void moveMouse(App& app, float x, float y, const std::function<void()>& frame);
void click(App& app, float x, float y, const std::function<void()>& frame);
// The left button pressed (down) or released at (x, y), for drags.
void mouseButton(App& app, float x, float y, bool down, const std::function<void()>& frame);
void pressKey(App& app, SDL_Keycode key, SDL_Scancode scancode, const std::function<void()>& frame,
              SDL_Keymod mod = SDL_KMOD_NONE);
// Text typed into the field that has the keyboard.
void typeText(App& app, const std::string& text, const std::function<void()>& frame);
// Files dropped on the window at once, as a file manager drops them.
void dropFiles(App& app, const std::vector<std::string>& paths, const std::function<void()>& frame);

// Renders frames (handling events before each) until `done` holds or
// `seconds` of wall time have passed; true when `done` held. Jobs run on their
// own threads meanwhile, so this is how a test waits for a scan or a save.
bool frameUntil(App& app, const std::function<bool()>& done, double seconds = 120);

// Writes a screenshot as PNG; false on failure.
bool writePng(const Screenshot& shot, const std::string& path);
