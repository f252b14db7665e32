// Time of a whole video copy through writeVideo with a frame callback that does
// nothing: the cost of decoding, encoding and muxing that the save path adds to
// the hiding itself; and of the save of a hidden copy (every face found blurred),
// the scan before it not counted. tools/measure_video_io.sh sets
// OBSCURIO_BENCH_VIDEO to a generated 1080p file and times the ffmpeg command
// doing the same work beside it.
//   OBSCURIO_BENCH_VIDEO=perf-1080p30.mp4 bench_video_write [--benchmark_filter=saveHidden]
// Without it the 10 s, 640 x 360 hamilton fixture is copied.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/job_control.h"
#include "media/copy_settings.h"
#include "media/reader.h"
#include "media/writer.h"
#include "save/save_job.h"
#include "scan/scan_job.h"

static std::string sharedDir() {
    if (const char* dir = std::getenv("OBSCURIO_SHARED_DIR")) return dir;
    const std::string source = __FILE__;  // .../bench/video_write.cpp
    return source.substr(0, source.rfind("/bench/")) + "/../shared";
}

static std::string benchVideo() {
    const char* chosen = std::getenv("OBSCURIO_BENCH_VIDEO");
    return chosen ? chosen : sharedDir() + "/testdata/videos/hamilton.mp4";
}

static std::string benchOutput() { return "/tmp/obscurio-bench-write-" + std::to_string(getpid()) + ".mp4"; }

static void writeVideoNoopCallback(benchmark::State& state) {
    const std::string source = benchVideo();
    const std::string output = benchOutput();
    int64_t frames = 0;
    for (auto _ : state) {
        Failure failure;
        const WriteHooks hooks{[&](Yuv&, int64_t) { frames++; }, [](double) { return true; }};
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && writeVideo(source, FileStamp(), fd, hooks, failure);
        if (fd >= 0) close(fd);
        if (!ok) {
            state.SkipWithError(failure.sentence.c_str());
            break;
        }
    }
    std::remove(output.c_str());
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // The bit rate the copy was made at, for the ffmpeg command to use the same.
    VideoInfo info;
    Failure failure;
    if (openVideo(source, info, failure))
        state.counters["bitrate"] = double(copyBitrate(info.width, info.height, info.fps, info.bitrate, info.codec));
}
BENCHMARK(writeVideoNoopCallback)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// The save job as the program runs it, after a scan that is not timed.
static void saveHiddenCopy(benchmark::State& state) {
    ScanOutput scanned;
    {
        JobControl job;
        Failure failure;
        if (!scanFile(benchVideo(), job, scanned, failure)) {
            state.SkipWithError(failure.sentence.c_str());
            return;
        }
    }
    SaveRequest request;
    request.sourcePath = benchVideo();
    request.targetPath = benchOutput();
    request.keepVisible.assign(scanned.scan.tracks.size(), 0);
    for (auto _ : state) {
        JobControl job;
        Failure failure;
        if (!saveVideo(request, scanned.scan, job, failure)) {
            state.SkipWithError(failure.sentence.c_str());
            break;
        }
    }
    std::remove(request.targetPath.c_str());
    state.counters["faces"] = double(scanned.scan.faces.size());
}
BENCHMARK(saveHiddenCopy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
