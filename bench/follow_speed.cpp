// Speed of the follow job on a real video: frames followed per second, forwards
// and backwards, against the rate the video plays at. The video is scanned once
// first, so the tracker's check runs against real faces, and the box is placed
// on the first (forwards) or last (backwards) detection of the face seen longest.
// tools/measure_stage.sh sets OBSCURIO_BENCH_VIDEO to generated 1080p and 4K files.
//   OBSCURIO_BENCH_VIDEO=clip.mp4 bench_follow_speed
// Without it the signing fixture (640 x 480) is used.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "follow/follow_video.h"
#include "scan/scan_job.h"

namespace {

std::string sharedDir() {
    if (const char* dir = std::getenv("OBSCURIO_SHARED_DIR")) return dir;
    const std::string source = __FILE__;  // .../bench/follow_speed.cpp
    return source.substr(0, source.rfind("/bench/")) + "/../shared";
}

std::string videoPath() {
    const char* chosen = std::getenv("OBSCURIO_BENCH_VIDEO");
    return chosen ? chosen : sharedDir() + "/testdata/videos/signing.mp4";
}

struct Scanned {
    bool ok = false;
    Failure failure;
    ScanOutput out;
    const FaceTrack* face = nullptr;  // the listed face with the most detections
};

const Scanned& scanned() {
    static Scanned s = [] {
        Scanned r;
        JobControl job;
        r.ok = scanFile(videoPath(), job, r.out, r.failure);
        for (const FaceItem& item : r.out.scan.faces) {
            const FaceTrack& t = r.out.scan.tracks[size_t(item.track)];
            if (!r.face || t.frames.size() > r.face->frames.size()) r.face = &t;
        }
        if (r.ok && !r.face) {
            r.ok = false;
            fail(r.failure, "no face found to follow");
        }
        return r;
    }();
    return s;
}

void follow(benchmark::State& state, bool forwards) {
    const Scanned& s = scanned();
    if (!s.ok) {
        state.SkipWithError(s.failure.sentence.c_str());
        return;
    }
    const ScanResult& scan = s.out.scan;
    const int32_t n = (int32_t)scan.frameTimes.size();
    const size_t k = forwards ? 0 : s.face->frames.size() - 1;
    FollowRequest request{videoPath(), UserBox::Anchor{s.face->frames[k], s.face->boxes[k], {}, {}}, -1, n};
    int64_t followed = 0;
    for (auto _ : state) {
        JobControl job;
        FollowResult result;
        Failure failure;
        if (!followVideo(request, scan, job, result, failure)) {
            state.SkipWithError(failure.sentence.c_str());
            return;
        }
        followed += int64_t(forwards ? result.forward.size() : result.backward.size());
    }
    state.counters["frames"] = benchmark::Counter(double(followed), benchmark::Counter::kIsRate);
    state.counters["followed"] = double(followed) / double(state.iterations());
    state.counters["videoFps"] = scan.fps;
    state.counters["width"] = scan.displayWidth;
}

void followForwards(benchmark::State& state) { follow(state, true); }
void followBackwards(benchmark::State& state) { follow(state, false); }

}  // namespace

BENCHMARK(followForwards)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(followBackwards)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
