// app/player: the preview player thread (see player.h).
#include "app/player.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "base/clock.h"
#include "base/preview_size.h"
#include "effects/pixel_view.h"
#include "media/reader.h"
#include "save/render_preview.h"

namespace {

struct CloseReader {
    void operator()(Reader* reader) const { closeVideo(reader); }
};

// Takes the interface's hide choices when they changed since `generation`.
bool refreshHide(PlayerShared& shared, HideChoices& hide, uint64_t& generation) {
    std::lock_guard<std::mutex> lock(shared.frameLock);
    if (shared.hideGeneration == generation) return false;
    hide = shared.hide;
    generation = shared.hideGeneration;
    return true;
}

void sleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Player {
    Player(const ScanResult& s, PlayerShared& sh) : scan(s), shared(sh) {}
    const ScanResult& scan;
    PlayerShared& shared;
    int32_t width = 0, height = 0;  // preview size
    HideChoices hide;
    uint64_t hideGeneration = 0;
    Yuv frame;                      // the last decoded frame
    int64_t frameTime = 0;
    std::vector<uint8_t> rgba;
    EffectScratch scratch;
    bool shown = false;
    bool skipped = false;           // the last decoded frame was dropped as late
    int64_t shownMs = 0;            // steady-clock ms at which a frame was last published

    // Renders the last decoded frame and swaps it into the frame slot.
    void publish() {
        renderPreviewFrame(frame, frameTime, scan, hide.effect, hide.keepVisible, hide.drawn, width, height, rgba,
                           scratch);
        {
            std::lock_guard<std::mutex> lock(shared.frameLock);
            shared.frame.pixels.swap(rgba);
            shared.frame.width = width;
            shared.frame.height = height;
            shared.frame.time = frameTime;
            shared.frame.fresh = true;
        }
        shown = true;
        skipped = false;
        shownMs = steadyMs();
    }
};

}  // namespace

void playerMain(PlayerInput input, PlayerShared& shared) {
    const ScanResult& scan = input.scanned->scan;
    const std::vector<int64_t>& times = scan.frameTimes;
    VideoInfo info;
    Failure failure;
    std::unique_ptr<Reader, CloseReader> reader;
    if (!times.empty()) reader.reset(openVideo(input.path, info, failure));
    Player p(scan, shared);
    if (reader) {
        previewSize(scan.displayWidth, scan.displayHeight, p.width, p.height);
        refreshHide(shared, p.hide, p.hideGeneration);
        const int64_t first = times.front(), last = times.back();
        bool timed = false;               // playing against the clock from the sync base
        int64_t baseTime = 0, baseMs = 0; // the sync base: a frame time and the wall time it was due

        while (!shared.playerStop.load()) {
            int64_t s = shared.seekRequest.exchange(-1);
            if (s < 0 && !p.shown) s = input.scanned->previewStartTime;
            if (s >= 0) {
                s = std::clamp(s, first, last);
                // A fresh reader already stands on the first frame.
                if ((p.shown || s > first) && !seek(*reader, s, failure)) break;
                if (read(*reader, p.frame, p.frameTime, failure) != 1) break;
                refreshHide(shared, p.hide, p.hideGeneration);
                p.publish();
                timed = false;
                continue;
            }

            const bool changed = refreshHide(shared, p.hide, p.hideGeneration);
            if (!shared.playing.load()) {
                if (changed && p.shown) p.publish();
                sleepMs(10);
                continue;
            }

            if (!timed) {
                baseTime = p.frameTime;
                baseMs = steadyMs();
                timed = true;
            }
            const int32_t got = read(*reader, p.frame, p.frameTime, failure);
            if (got == 0) {
                // The end: pause there, ready for a seek or play. A last frame
                // dropped as late is shown after all, so the stage stops on the
                // video's last picture and play starts again from the beginning.
                if (p.skipped) p.publish();
                shared.playing.store(false);
                timed = false;
                continue;
            }
            if (got < 0) {
                shared.playing.store(false);
                break;
            }
            int64_t now = steadyMs();
            int64_t due = (p.frameTime - baseTime) / 10000 + baseMs;
            if (now - due > 500) {
                // Far behind (a slow stretch or a stall): start the clock again here.
                baseTime = p.frameTime;
                baseMs = now;
                due = now;
            }
            if (now - due < 41 || now - p.shownMs > 199) {
                while (steadyMs() < due && !shared.playerStop.load() && shared.playing.load() &&
                       shared.seekRequest.load() < 0)
                    sleepMs(2);
                p.publish();
            } else {
                p.skipped = true;
            }
        }
    }
    reader.reset();
    if (!p.shown && !shared.playerStop.load()) shared.previewFailed.store(true);
}
