// app/player: the preview player thread (see player.h).
#include "app/player.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/preview_size.h"
#include "effects/pixel_view.h"
#include "media/reader.h"
#include "save/render_preview.h"

namespace {

// Takes the interface's hide choices when they changed since `generation`.
bool takeHide(PlayerShared& shared, HideChoices& hide, uint64_t& generation) {
    std::lock_guard<std::mutex> lock(shared.frameLock);
    if (shared.hideGeneration == generation) return false;
    hide = shared.hide;
    generation = shared.hideGeneration;
    return true;
}

void sleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The thread's own state: what it decodes with, its copy of the hide choices,
// the last frame, and the clock it plays against.
struct Player {
    Player(const PlayerInput& in, PlayerShared& sh, Reader& r)
        : scan(in.scanned->scan), shared(sh), reader(r), first(scan.frameTimes.front()),
          last(scan.frameTimes.back()) {
        previewSize(scan.displayWidth, scan.displayHeight, width, height);
    }
    const ScanResult& scan;
    PlayerShared& shared;
    Reader& reader;
    const int64_t first, last;      // the first and last frame times
    int32_t width = 0, height = 0;  // preview size
    HideChoices hide;
    uint64_t hideGeneration = 0;
    Yuv frame;                      // the last decoded frame
    int64_t frameTime = 0;
    std::vector<uint8_t> rgba;
    EffectScratch scratch;
    Failure failure;
    bool shown = false;
    bool skipped = false;           // the last decoded frame was dropped as late
    int64_t shownMs = 0;            // steady-clock ms at which a frame was last published
    bool timed = false;             // playing against the clock from the sync base
    int64_t baseTime = 0, baseMs = 0;  // the sync base: a frame time and the wall time it was due

    bool refreshHide() { return takeHide(shared, hide, hideGeneration); }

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

    // Shows the frame at time t (clamped into the video); false when the seek
    // or the read failed.
    bool showAt(int64_t t) {
        t = std::clamp(t, first, last);
        // A fresh reader already stands on the first frame.
        if ((shown || t > first) && !seek(reader, t, failure)) return false;
        if (read(reader, frame, frameTime, failure) != ReadOutcome::Frame) return false;
        refreshHide();
        publish();
        timed = false;
        return true;
    }

    // Paused: shows the last frame again only when the choices changed.
    void pause(bool choicesChanged) {
        if (choicesChanged && shown) publish();
        sleepMs(10);
    }

    // Playing: reads the next frame and shows it when it is due, or drops it
    // when it is late (but shows one at least every 200 ms). False on a read error.
    bool playNext() {
        if (!timed) {
            baseTime = frameTime;
            baseMs = steadyMs();
            timed = true;
        }
        const ReadOutcome got = read(reader, frame, frameTime, failure);
        if (got == ReadOutcome::End) {
            // The end: pause there, ready for a seek or play. A last frame
            // dropped as late is shown after all, so the stage stops on the
            // video's last picture and play starts again from the beginning.
            if (skipped) publish();
            shared.playing.store(false);
            timed = false;
            return true;
        }
        if (got == ReadOutcome::Error) {
            shared.playing.store(false);
            return false;
        }
        const int64_t now = steadyMs();
        int64_t due = (frameTime - baseTime) / 10000 + baseMs;
        if (now - due > 500) {
            // Far behind (a slow stretch or a stall): start the clock again here.
            baseTime = frameTime;
            baseMs = now;
            due = now;
        }
        if (now - due < 41 || now - shownMs > 199) {
            while (steadyMs() < due && !shared.playerStop.load() && shared.playing.load() &&
                   shared.seekRequest.load() < 0)
                sleepMs(2);
            publish();
        } else {
            skipped = true;
        }
        return true;
    }
};

}  // namespace

void playerMain(PlayerInput input, PlayerShared& shared) {
    VideoInfo info;
    Failure failure;
    ReaderPtr reader;
    if (!input.scanned->scan.frameTimes.empty()) reader = openVideo(input.path, info, failure);
    bool shown = false;
    if (reader) {
        Player p(input, shared, *reader);
        p.refreshHide();
        while (!shared.playerStop.load()) {
            int64_t s = shared.seekRequest.exchange(-1);
            if (s < 0 && !p.shown) s = input.scanned->previewStartTime;
            if (s >= 0) {
                if (!p.showAt(s)) break;
                continue;
            }
            const bool changed = p.refreshHide();
            if (!shared.playing.load()) p.pause(changed);
            else if (!p.playNext()) break;
        }
        shown = p.shown;
    }
    reader.reset();
    if (!shown && !shared.playerStop.load()) shared.previewFailed.store(true);
}
