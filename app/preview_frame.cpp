// app/preview_frame: moves the player's newest frame into the stage texture.
// Runs on the interface thread each frame; the player only fills the slot.
#include "app/preview_frame.h"

#include <SDL3/SDL.h>

void takePreviewFrame(App& app) {
    std::lock_guard<std::mutex> lock(app.frameLock);
    FrameSlot& f = app.frame;
    if (!f.fresh) return;
    // Cleared before the size check, so a frame refused there is dropped once instead of being
    // tried again on the next call.
    f.fresh = false;
    if (f.width <= 0 || f.height <= 0 ||
        f.pixels.size() < size_t(f.width) * size_t(f.height) * 4)
        return;
    if (!app.previewTexture || app.previewTextureWidth != f.width ||
        app.previewTextureHeight != f.height) {
        if (app.previewTexture) SDL_DestroyTexture(app.previewTexture);
        // SDL names this format by its packed value; on a little-endian machine the bytes lie in
        // memory as R, G, B, A, the order the slot holds.
        app.previewTexture = SDL_CreateTexture(app.renderer, SDL_PIXELFORMAT_ABGR8888,
                                               SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
        app.previewTextureWidth = app.previewTexture ? f.width : 0;
        app.previewTextureHeight = app.previewTexture ? f.height : 0;
        if (!app.previewTexture) return;
        SDL_SetTextureBlendMode(app.previewTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(app.previewTexture, SDL_SCALEMODE_LINEAR);
    }
    // The row pitch is in bytes: a frame 1280 wide has 5120 per row, with no padding.
    SDL_UpdateTexture(app.previewTexture, nullptr, f.pixels.data(), f.width * 4);
    app.shownFrameTime = f.time;
}
