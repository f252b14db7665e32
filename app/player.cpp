// app/player: the preview player thread and its start (see player.h).
#include "app/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include "app/jobs.h"
#include "base/clock.h"
#include "effects/pixel_view.h"
#include "media/reader.h"
#include "save/render_preview.h"

namespace {

// What the player renders with: its own copy of the choices.
struct HideData {
    Effect effect = Effect::Blur;
    std::vector<uint8_t> keepVisible;
    std::vector<Drawn> drawn;
    uint64_t generation = 0;
};

// Takes the interface's hide data when they changed since `hide` was taken.
bool refreshHide(App& app, HideData& hide) {
    std::lock_guard<std::mutex> lock(app.frameLock);
    if (app.hideGeneration == hide.generation) return false;
    hide.effect = app.hideEffect;
    hide.keepVisible = app.hideKeepVisible;
    hide.drawn = app.hideDrawn;
    hide.generation = app.hideGeneration;
    return true;
}

void sleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Player {
    explicit Player(App& a) : app(a) {}
    App& app;
    int32_t width = 0, height = 0;  // preview size
    HideData hide;
    Yuv frame;                      // the last decoded frame
    int64_t frameTime = 0;
    std::vector<uint8_t> rgba;
    EffectScratch scratch;
    bool shown = false;
    bool skipped = false;           // the last decoded frame was dropped as late
    int64_t shownMs = 0;            // steady-clock ms at which a frame was last published

    // Renders the last decoded frame and swaps it into the frame slot.
    void publish() {
        renderPreviewFrame(frame, frameTime, app.scan, hide.effect, hide.keepVisible, hide.drawn, width, height, rgba,
                           scratch);
        {
            std::lock_guard<std::mutex> lock(app.frameLock);
            app.frame.pixels.swap(rgba);
            app.frame.width = width;
            app.frame.height = height;
            app.frame.time = frameTime;
            app.frame.fresh = true;
        }
        shown = true;
        skipped = false;
        shownMs = steadyMs();
    }
};

}  // namespace

void startPlayer(App& app) {
    stopPlayer(app);
    app.previewFailed.store(false);
    if (app.scan.isPhoto || app.scan.frameTimes.empty()) return;
    try {
        app.playerThread = std::thread(playerMain, std::ref(app));
    } catch (const std::system_error&) {
        // No thread to be had: the stage says the preview can't be shown, and
        // saving (which reads the file again) still works.
        app.previewFailed.store(true);
    }
}

void playerMain(App& app) {
    const std::vector<int64_t>& times = app.scan.frameTimes;
    VideoInfo info;
    Failure failure;
    ReaderPtr reader;
    if (!times.empty()) reader = openVideo(app.openedPath, info, failure);
    Player p(app);
    if (reader) {
        previewSize(app.scan.displayWidth, app.scan.displayHeight, p.width, p.height);
        refreshHide(app, p.hide);
        const int64_t first = times.front(), last = times.back();
        bool timed = false;               // playing against the clock from the sync base
        int64_t baseTime = 0, baseMs = 0; // the sync base: a frame time and the wall time it was due

        while (!app.playerStop.load()) {
            int64_t s = app.seekRequest.exchange(-1);
            if (s < 0 && !p.shown) s = app.previewStartTime;
            if (s >= 0) {
                s = std::clamp(s, first, last);
                // A fresh reader already stands on the first frame.
                if ((p.shown || s > first) && !seek(*reader, s, failure)) break;
                if (read(*reader, p.frame, p.frameTime, failure) != ReadOutcome::Frame) break;
                refreshHide(app, p.hide);
                p.publish();
                timed = false;
                continue;
            }

            const bool changed = refreshHide(app, p.hide);
            if (!app.playing.load()) {
                if (changed && p.shown) p.publish();
                sleepMs(10);
                continue;
            }

            if (!timed) {
                baseTime = p.frameTime;
                baseMs = steadyMs();
                timed = true;
            }
            const ReadOutcome got = read(*reader, p.frame, p.frameTime, failure);
            if (got == ReadOutcome::End) {
                // The end: pause there, ready for a seek or play. A last frame
                // dropped as late is shown after all, so the stage stops on the
                // video's last picture and play starts again from the beginning.
                if (p.skipped) p.publish();
                app.playing.store(false);
                timed = false;
                continue;
            }
            if (got == ReadOutcome::Error) {
                app.playing.store(false);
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
                while (steadyMs() < due && !app.playerStop.load() && app.playing.load() &&
                       app.seekRequest.load() < 0)
                    sleepMs(2);
                p.publish();
            } else {
                p.skipped = true;
            }
        }
    }
    reader.reset();
    if (!p.shown && !app.playerStop.load()) app.previewFailed.store(true);
}

void togglePlay(App& app) {
    const std::vector<int64_t>& times = app.scan.frameTimes;
    if (!app.playing.load() && !times.empty() && app.shownFrameTime >= times.back())
        app.seekRequest.store(times.front());
    app.playing.store(!app.playing.load());
    app.liveUntilMs = steadyMs() + 1000;
}
