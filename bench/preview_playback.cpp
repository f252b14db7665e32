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

#include "app/jobs.h"
#include "app/player.h"
#include "base/clock.h"
#include "scan/scan_job.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_preview_playback VIDEO [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    App app;
    app.openedPath = argv[1];
    {
        ScanOutput out;
        JobControl job;
        Failure failure;
        if (!scanFile(app.openedPath, job, out, failure)) {
            std::fprintf(stderr, "%s\n", failure.sentence.c_str());
            return 1;
        }
        app.scan = std::move(out.scan);
    }
    const std::vector<int64_t>& times = app.scan.frameTimes;
    int32_t regions = 0;
    for (const auto& frame : app.scan.regions) regions += (int32_t)frame.size();
    {
        std::lock_guard<std::mutex> lock(app.frameLock);
        app.hideEffect = Effect::Blur;
        app.hideKeepVisible.assign(app.scan.tracks.size(), 0);
        app.hideGeneration++;
    }
    app.previewStartTime = times.front();
    startPlayer(app);
    // The first frame, shown paused.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(app.frameLock);
            if (app.frame.fresh) {
                app.frame.fresh = false;
                break;
            }
        }
        if (app.previewFailed.load()) {
            std::fprintf(stderr, "the preview failed\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    app.playing.store(true);
    const int64_t start = steadyMs();
    int64_t shown = 0, lastTime = times.front();
    while (app.playing.load() && steadyMs() - start < int64_t(seconds * 1000)) {
        {
            std::lock_guard<std::mutex> lock(app.frameLock);
            if (app.frame.fresh) {
                app.frame.fresh = false;
                shown++;
                lastTime = app.frame.time;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wall = double(steadyMs() - start) / 1000.0;
    app.playing.store(false);
    stopPlayer(app);

    int64_t passed = 0;  // frames of the file from the first shown up to the last shown
    for (int64_t t : times)
        if (t > times.front() && t <= lastTime) passed++;
    std::printf("%s: %dx%d at %.2f fps, %d face regions: %lld frames shown in %.2f s = %.1f fps; "
                "%lld of %lld frames dropped; video time covered %.2f s\n",
                app.openedPath.c_str(), app.scan.displayWidth, app.scan.displayHeight, app.scan.fps, regions,
                (long long)shown, wall, double(shown) / wall, (long long)(passed - shown), (long long)passed,
                double(lastTime - times.front()) / 1e7);
    return 0;
}
