// app/preview: the player's start and stop, the choices handed to it, and
// the frames taken from it (see preview.h). A photo's picture (at most 1600
// pixels on the longer side) is hidden here, so a click on a face shows on the
// next frame; a video's first still is shown the same way the moment the scan
// ends, before the player has opened the file.
#include "app/preview.h"

#include <SDL3/SDL.h>

#include <system_error>
#include <utility>

#include "app/player.h"
#include "app/textures.h"
#include "base/clock.h"
#include "save/render_preview.h"

void startPlayer(App& app) {
    stopPlayer(app);
    app.player.previewFailed.store(false);
    if (isPhoto(app.file) || app.file.scanned->scan.frameTimes.empty()) return;
    try {
        app.playerThread =
            std::thread(playerMain, PlayerInput{app.file.openedPath, app.file.scanned}, std::ref(app.player));
    } catch (const std::system_error&) {
        // No thread to be had: the stage says the preview can't be shown, and
        // saving (which reads the file again) still works.
        app.player.previewFailed.store(true);
    }
}

void stopPlayer(App& app) {
    app.player.playerStop.store(true);
    if (app.playerThread.joinable()) app.playerThread.join();
    app.player.playerStop.store(false);
}

void togglePlay(App& app) {
    const std::vector<int64_t>& times = app.file.scanned->scan.frameTimes;
    PlayerShared& p = app.player;
    if (!p.playing.load() && !times.empty() && app.shownFrameTime >= times.back()) p.seekRequest.store(times.front());
    p.playing.store(!p.playing.load());
    app.liveUntilMs = steadyMs() + 1000;
}

void refreshHideData(App& app) {
    const OpenedFile& file = app.file;
    {
        // hide.drawn (the user's boxes) is written only on this thread, so it
        // is read below without the lock.
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        app.player.hide.effect = file.effect;
        app.player.hide.keepVisible = file.keepVisible;
        ++app.player.hideGeneration;
    }
    const ScanOutput& out = *file.scanned;
    const int32_t w = out.previewWidth, h = out.previewHeight;
    const ScanResult& scan = out.scan;
    // A video's still stands in only until the player has shown a frame.
    if (!isPhoto(file) && (app.playerThread.joinable() || app.previewTexture)) return;
    if (w <= 0 || h <= 0 || out.previewPixels.size() < size_t(w) * size_t(h) * 4 || scan.displayWidth <= 0 ||
        scan.displayHeight <= 0)
        return;
    const int64_t time = isPhoto(file) ? 0 : out.previewStartTime;
    std::vector<uint8_t> pixels = out.previewPixels;
    EffectScratch scratch;
    hideInPreview(pixels.data(), w, h, time, scan, file.effect, file.keepVisible, app.player.hide.drawn, scratch);

    std::lock_guard<std::mutex> lock(app.player.frameLock);
    FrameSlot& f = app.player.frame;
    f.pixels = std::move(pixels);
    f.width = w;
    f.height = h;
    f.time = time;
    f.fresh = true;
}

void publishUserBoxes(App& app) {
    std::vector<Drawn> drawn = drawnBoxes(app.file.userBoxes);
    {
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        app.player.hide.drawn = std::move(drawn);
    }
    refreshHideData(app);
}

void takePreviewFrame(App& app) {
    std::lock_guard<std::mutex> lock(app.player.frameLock);
    FrameSlot& f = app.player.frame;
    if (!f.fresh) return;
    f.fresh = false;
    if (f.width <= 0 || f.height <= 0 || f.pixels.size() < size_t(f.width) * size_t(f.height) * 4) return;
    if (!app.previewTexture || app.previewTextureWidth != f.width || app.previewTextureHeight != f.height) {
        if (app.previewTexture) SDL_DestroyTexture(app.previewTexture);
        app.previewTexture =
            SDL_CreateTexture(app.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
        app.previewTextureWidth = app.previewTexture ? f.width : 0;
        app.previewTextureHeight = app.previewTexture ? f.height : 0;
        if (!app.previewTexture) return;
        SDL_SetTextureBlendMode(app.previewTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(app.previewTexture, SDL_SCALEMODE_LINEAR);
    }
    SDL_UpdateTexture(app.previewTexture, nullptr, f.pixels.data(), f.width * 4);
    app.shownFrameTime = f.time;
}

void releaseMedia(App& app) {
    destroyTextures(app.faceThumbnails);
    destroyTextures(app.boxThumbnails);
    if (app.previewTexture) SDL_DestroyTexture(app.previewTexture);
    app.previewTexture = nullptr;
    app.previewTextureWidth = 0;
    app.previewTextureHeight = 0;
    app.shownFrameTime = 0;
    const Effect effect = app.file.effect;
    app.file = OpenedFile();
    app.file.effect = effect;
    app.selectedBox = -1;
    app.drawingMode = false;
    app.stage = StageDrag();
    app.player.previewFailed.store(false);
    std::lock_guard<std::mutex> lock(app.player.frameLock);
    app.player.frame = FrameSlot();
    app.player.hide.drawn.clear();
}
