// The GUI test harness: renders through the program's own buildFrame into a
// target texture, so layouts can be checked at any viewport size (also sizes
// the window's minimum forbids) and at any look scale.
#include "tests/support/gui_harness.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>

#include "app/frame_loop.h"

// Bytes 255, 128, 0 give 0xFF8000; alpha is left out. x and y must lie inside the picture, as
// nothing checks them here.
uint32_t Screenshot::rgb(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

bool startGui(App& app, std::string& error) {
    // ctest sets these; the same defaults let a test program run on its own.
    setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    // The last argument 0 keeps a value that is already set, so the environment can choose another
    // driver.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    if (!startUp(app)) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

void pumpEvents(App& app) { handleQueuedEvents(app, 0); }

// Renders into a throw-away target so the window's back buffer is untouched.
static void renderInto(App& app, int w, int h, const std::function<void()>& draw, Screenshot* shot) {
    SDL_Texture* target = SDL_CreateTexture(app.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
    // Without a texture draw is not called at all, and the caller's screenshot stays 0 x 0.
    if (!target) return;
    SDL_SetRenderTarget(app.renderer, target);
    draw();
    // The pixels are read from the current render target, so this has to come before the target is
    // set back to the window and the texture destroyed.
    SDL_Surface* read = shot ? SDL_RenderReadPixels(app.renderer, nullptr) : nullptr;
    SDL_SetRenderTarget(app.renderer, nullptr);
    SDL_DestroyTexture(target);
    if (!read) return;
    // The surface read back may have another pixel format. ABGR8888 names the packed value, which
    // on a little-endian machine lies in memory as R, G, B, A, the order Screenshot::rgb expects.
    SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(read);
    if (!rgba) return;
    shot->width = rgba->w;
    shot->height = rgba->h;
    shot->rgba.resize(size_t(rgba->w) * rgba->h * 4);
    // A surface row may be padded (pitch larger than width * 4), so rows are copied singly into
    // the packed buffer.
    for (int y = 0; y < rgba->h; ++y)
        SDL_memcpy(&shot->rgba[size_t(y) * rgba->w * 4], static_cast<uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                   size_t(rgba->w) * 4);
    SDL_DestroySurface(rgba);
}

// One missing side replaces both: 800 x 0 becomes the full window size, not 800 by the window's
// height.
static void targetSize(App& app, int& w, int& h) {
    if (w <= 0 || h <= 0) SDL_GetWindowSizeInPixels(app.window, &w, &h);
}

Screenshot renderFrame(App& app, int width, int height) {
    Screenshot shot;
    int w = width, h = height;
    targetSize(app, w, h);
    // When either side is missing, buildFrame gets a zero viewport rather than the window's size,
    // though the texture has that size.
    ImVec2 viewport = width > 0 && height > 0 ? ImVec2(float(width), float(height)) : ImVec2(0, 0);
    renderInto(app, w, h, [&] { buildFrame(app, viewport); }, &shot);
    return shot;
}

// Takes the place of buildFrame: it opens and closes the ImGui frame itself, with body's widgets
// inside one window pinned over the whole viewport.
Screenshot frameWith(App& app, const std::function<void()>& body) {
    Screenshot shot;
    int w = 0, h = 0;
    targetSize(app, w, h);
    renderInto(app, w, h, [&] {
        beginFrame();
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->Pos);
        ImGui::SetNextWindowSize(vp->Size);
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        endFrame(app);
    }, &shot);
    return shot;
}

// Queues the event, has the program handle it and draws a frame, all before returning. Callers
// rely on this when an event points at their own strings.
static void push(App& app, SDL_Event event, const std::function<void()>& frame) {
    SDL_PushEvent(&event);
    pumpEvents(app);
    frame();
}

void moveMouse(App& app, float x, float y, const std::function<void()>& frame) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = SDL_GetWindowID(app.window);
    e.motion.x = x;
    e.motion.y = y;
    push(app, e, frame);
}

void mouseButton(App& app, float x, float y, bool down, const std::function<void()>& frame) {
    SDL_Event e{};
    e.button.windowID = SDL_GetWindowID(app.window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.down = down;
    push(app, e, frame);
}

// The move gets a frame of its own first, so that ImGui already knows what lies under the pointer
// when the press arrives. A click therefore takes three frames.
void click(App& app, float x, float y, const std::function<void()>& frame) {
    moveMouse(app, x, y, frame);
    mouseButton(app, x, y, true, frame);
    mouseButton(app, x, y, false, frame);
}

void pressKey(App& app, SDL_Keycode key, SDL_Scancode scancode, const std::function<void()>& frame,
              SDL_Keymod mod) {
    SDL_Event e{};
    e.key.windowID = SDL_GetWindowID(app.window);
    e.key.key = key;
    e.key.scancode = scancode;
    e.key.mod = mod;
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.down = true;
    push(app, e, frame);
    e.type = SDL_EVENT_KEY_UP;
    e.key.down = false;
    e.key.mod = SDL_KMOD_NONE;  // the modifier is let go with the key
    push(app, e, frame);
}

void typeText(App& app, const std::string& text, const std::function<void()>& frame) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = SDL_GetWindowID(app.window);
    // SDL copies the event but not the text it points to. The string outlives the event because
    // push handles it before returning.
    e.text.text = text.c_str();
    push(app, e, frame);
}

void dropFiles(App& app, const std::vector<std::string>& paths, const std::function<void()>& frame) {
    SDL_Event e{};
    e.drop.windowID = SDL_GetWindowID(app.window);
    // The begin and file events are only queued; the complete event goes through push. No frame is
    // drawn between the files, and the path pointers stay valid until that push has handled them.
    e.type = SDL_EVENT_DROP_BEGIN;
    SDL_PushEvent(&e);
    for (const std::string& path : paths) {
        e.type = SDL_EVENT_DROP_FILE;
        e.drop.data = path.c_str();
        SDL_PushEvent(&e);
    }
    e.type = SDL_EVENT_DROP_COMPLETE;
    e.drop.data = nullptr;
    push(app, e, frame);
}

bool frameUntil(App& app, const std::function<bool()>& done, double seconds) {
    const uint64_t end = SDL_GetTicksNS() + uint64_t(seconds * 1e9);
    // The condition is tested before the clock, so one that already holds draws nothing, and one
    // that comes true during the last frame still counts even if time has run out.
    while (!done()) {
        if (SDL_GetTicksNS() > end) return false;
        pumpEvents(app);
        renderFrame(app);
        // The pause leaves processor time to the job threads being waited for.
        SDL_Delay(5);
    }
    return true;
}

// The PNG writer hands its output to this callback, with the vector as context; appending keeps
// the bytes in order however many pieces arrive.
static void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

bool writePng(const Screenshot& shot, const std::string& path) {
    std::vector<uint8_t> png;
    // An empty screenshot, as left by a failed render, is refused before the encoder sees it. The
    // last argument is the row length in bytes, width * 4 because rows are packed.
    if (shot.width <= 0 ||
        !stbi_write_png_to_func(appendBytes, &png, shot.width, shot.height, 4, shot.rgba.data(), shot.width * 4))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose stands first so that the file is closed even after a short write, and so that an
    // error while flushing the last bytes also makes the result false.
    return std::fclose(f) == 0 && ok;
}
