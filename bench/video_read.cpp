// Time of reading every frame of a video through read: demuxing, decoding and the copy
// into NV12 frames that the scan hands to its workers. tools/measure_video_io.sh sets
// OBSCURIO_BENCH_VIDEO to a generated 1080p file and times `ffmpeg -i X -f null -`
// beside it.
//   OBSCURIO_BENCH_VIDEO=perf-1080p30.mp4 bench_video_read
// Without it the 10 s, 640 x 360 hamilton fixture is read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "media/reader.h"

static std::string sharedDir() {
    if (const char* dir = std::getenv("OBSCURIO_SHARED_DIR")) return dir;
    const std::string source = __FILE__;  // .../bench/video_read.cpp
    return source.substr(0, source.rfind("/bench/")) + "/../shared";
}

static void readEveryFrame(benchmark::State& state) {
    const char* chosen = std::getenv("OBSCURIO_BENCH_VIDEO");
    const std::string path = chosen ? chosen : sharedDir() + "/testdata/videos/hamilton.mp4";
    int64_t frames = 0;
    for (auto _ : state) {
        VideoInfo info;
        Failure failure;
        const ReaderPtr reader = openVideo(path, info, failure);
        if (!reader) {
            state.SkipWithError(failure.sentence.c_str());
            break;
        }
        // Two frames swapped in turn, as the scan swaps its jobs' frames with the reader's.
        Yuv frames2[2];
        int64_t time = 0, previous = INT64_MIN, count = 0;
        ReadOutcome got;
        while ((got = read(*reader, frames2[count & 1], time, failure)) == ReadOutcome::Frame) {
            if (time <= previous) {
                state.SkipWithError("frame times do not rise");
                break;
            }
            previous = time;
            count++;
        }
        if (got == ReadOutcome::Error) {
            state.SkipWithError(failure.sentence.c_str());
            break;
        }
        if (count != info.frameCount) state.SkipWithError("fewer frames than the index counts");
        frames += count;
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(readEveryFrame)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
