// app/hide_data: the hide data of the player and the review's still picture.
// A photo has no player: its picture (at most 1600 pixels on the longer side)
// is hidden here, so a click on a face shows on the next frame. A video's first
// still is shown the same way the moment the scan ends, before the player has
// opened the file.
#include "app/hide_data.h"

#include <utility>

#include "save/render_preview.h"

void refreshHideData(App& app) {
    {
        // hideDrawn (the user's boxes) is written only on this thread, so it
        // is read below without the lock.
        std::lock_guard<std::mutex> lock(app.frameLock);
        app.hideEffect = app.effect;
        app.hideKeepVisible = app.keepVisible;
        ++app.hideGeneration;
    }
    const int32_t w = app.previewWidth, h = app.previewHeight;
    const ScanResult& scan = app.scan;
    // A video's still stands in only until the player has shown a frame.
    if (!app.isPhoto && (app.playerThread.joinable() || app.previewTexture)) return;
    if (w <= 0 || h <= 0 || app.previewPixels.size() < size_t(w) * size_t(h) * 4 || scan.displayWidth <= 0 ||
        scan.displayHeight <= 0)
        return;
    const int64_t time = app.isPhoto ? 0 : app.previewStartTime;
    std::vector<uint8_t> pixels = app.previewPixels;
    EffectScratch scratch;
    hideInPreview(pixels.data(), w, h, time, scan, app.effect, app.keepVisible, app.hideDrawn, scratch);

    std::lock_guard<std::mutex> lock(app.frameLock);
    app.frame.pixels = std::move(pixels);
    app.frame.width = w;
    app.frame.height = h;
    app.frame.time = time;
    app.frame.fresh = true;
}
