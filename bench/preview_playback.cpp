// The preview player playing a video in real time, with its faces hidden by
// blur as on the review screen: frames shown per second against the file's
// rate, and frames dropped as late. The video is scanned first so the faces
// are real. Prints one line; tools/measure_stage.sh runs it on generated 1080p
// and 4K files.
//   bench_preview_playback VIDEO [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/preview.h"
#include "base/clock.h"
#include "scan/scan_job.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_preview_playback VIDEO [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    App app;
    app.file.openedPath = argv[1];
    app.file.openedKind = FileKind::Video;
    {
        auto out = std::make_shared<ScanOutput>();
        JobControl job;
        Failure failure;
        if (!scanFile(app.file.openedPath, job, *out, failure)) {
            std::fprintf(stderr, "%s\n", failure.sentence.c_str());
            return 1;
        }
        out->previewStartTime = out->scan.frameTimes.front();
        app.file.scanned = out;
    }
    const ScanResult& scan = app.file.scanned->scan;
    const std::vector<int64_t>& times = scan.frameTimes;
    int32_t regions = 0;
    for (const auto& frame : scan.regions) regions += (int32_t)frame.size();
    {
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        app.player.hide.effect = Effect::Blur;
        app.player.hide.keepVisible.assign(scan.tracks.size(), 0);
        app.player.hideGeneration++;
    }
    startPlayer(app);
    // The first frame, shown paused.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(app.player.frameLock);
            if (app.player.frame.fresh) {
                app.player.frame.fresh = false;
                break;
            }
        }
        if (app.player.previewFailed.load()) {
            std::fprintf(stderr, "the preview failed\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    app.player.playing.store(true);
    const int64_t start = steadyMs();
    int64_t shown = 0, lastTime = times.front();
    while (app.player.playing.load() && steadyMs() - start < int64_t(seconds * 1000)) {
        {
            std::lock_guard<std::mutex> lock(app.player.frameLock);
            if (app.player.frame.fresh) {
                app.player.frame.fresh = false;
                shown++;
                lastTime = app.player.frame.time;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wall = double(steadyMs() - start) / 1000.0;
    app.player.playing.store(false);
    stopPlayer(app);

    int64_t passed = 0;  // frames of the file from the first shown up to the last shown
    for (int64_t t : times)
        if (t > times.front() && t <= lastTime) passed++;
    std::printf("%s: %dx%d at %.2f fps, %d face regions: %lld frames shown in %.2f s = %.1f fps; "
                "%lld of %lld frames dropped; video time covered %.2f s\n",
                app.file.openedPath.c_str(), scan.displayWidth, scan.displayHeight, scan.fps, regions,
                (long long)shown, wall, double(shown) / wall, (long long)(passed - shown), (long long)passed,
                double(lastTime - times.front()) / 1e7);
    return 0;
}
