// bench_detector: the face detector's speed. faceDetect alone on one thread at four
// picture sizes (thread-CPU time, median of the repetitions), two threads at once at
// 640x480 (pictures per second in total), and, with --profile, where the time goes per
// kernel kind (at 640x480 or the size given), so optimisation is chosen from data. The
// kernels run on the best vector target of this CPU, or on the one --target names.
//   bench_detector [--target=NAME] [benchmark flags]
//   bench_detector [--target=NAME] --profile[=WIDTHxHEIGHT]
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "detect/blob.h"
#include "detect/detection_output.h"
#include "detect/face_detect.h"
#include "detect/kernels.h"
#include "detect/network.h"

// A picture with smooth shapes and some noise, so the network does its usual work.
static std::vector<unsigned char> testPicture(int width, int height) {
    std::vector<unsigned char> p(size_t(width) * height * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int k = 0; k < 3; k++) {
                seed = seed * 1664525u + 1013904223u;
                int v = (x * (k + 1) + y * (3 - k)) % 256 / 2 + int(seed >> 26);
                p[(size_t(y) * width + x) * 3 + k] = (unsigned char)v;
            }
    return p;
}

static void BM_FaceDetect(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::vector<unsigned char> picture = testPicture(width, height);
    unsigned char* buffer = threadResultBuffer();
    faceDetect(buffer, picture.data(), width, height, width * 3);  // warm-up: sizes the scratch
    for (auto _ : state) {
        int* result = faceDetect(buffer, picture.data(), width, height, width * 3);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FaceDetect)
    ->Args({320, 240})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Two threads detecting at once: items_per_second is pictures per second in total.
static void BM_FaceDetectTwoThreads(benchmark::State& state) {
    const std::vector<unsigned char> picture = testPicture(640, 480);
    unsigned char* buffer = threadResultBuffer();
    faceDetect(buffer, picture.data(), 640, 480, 640 * 3);
    for (auto _ : state) benchmark::DoNotOptimize(faceDetect(buffer, picture.data(), 640, 480, 640 * 3));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FaceDetectTwoThreads)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// [SECTION] profile: the graph of runNetwork one whole map at a time, each kernel call
// timed by kind; then runNetwork itself, which keeps only a few rows of each map in flight

static double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Profile {
    std::map<std::string, double> seconds;
    template <typename F>
    void time(const std::string& kind, F&& f) {
        const double t0 = threadSeconds();
        f();
        seconds[kind] += threadSeconds() - t0;
    }
};

static void profiledPair(Profile& p, const Blob& in, const ConvLayer& pw, const ConvLayer& dw, bool relu, Blob& tmp,
                         Blob& out) {
    const std::string tag = pw.packed.enabled ? " packed" : " generic";
    p.time("pointwise" + tag, [&] { convPointwise(in, pw, false, tmp); });
    p.time(std::string("depthwise ") + (dw.channels == 64 ? "64" : "other"), [&] { convDepthwise(tmp, dw, relu, out); });
}

static void profiledBlock(Profile& p, const Blob& in, const std::vector<ConvLayer>& L, int first, Blob& tmp,
                          Blob& out) {
    profiledPair(p, in, L[first], L[first + 1], true, tmp, out);
    profiledPair(p, out, L[first + 2], L[first + 3], true, tmp, out);
}

static void profiledHeads(Profile& p, const Blob& neck, int level, Blob& tmp, Blob& together, HeadOutputs& heads) {
    const HeadLayers& h = loadHeadLayers()[level];
    profiledPair(p, neck, h.pointwise, h.depthwise, false, tmp, together);
    p.time("split heads", [&] { splitHeads(together, level, heads); });
}

static int runProfile(int width, int height, int calls) {
    const std::vector<unsigned char> picture = testPicture(width, height);
    const std::vector<ConvLayer>& L = loadLayers();
    DetectorScratch& s = threadScratch();
    Blob w[9], together, outputs[4];
    HeadOutputs heads;
    Profile p;
    for (int call = 0; call < calls + 1; call++) {
        if (call == 1) p.seconds.clear();  // the first call sizes the buffers
        p.time("gather + pointwise 0, 1", [&] { stemPointwise(picture.data(), width, height, width * 3, 32, L[0], L[1], w[1]); });
        p.time("depthwise+pool", [&] { convDepthwisePool(w[1], L[2], true, w[2], w[0]); });
        profiledBlock(p, w[0], L, 3, w[1], w[2]);
        profiledPair(p, w[2], L[7], L[8], true, w[1], w[0]);
        p.time("pointwise packed", [&] { convPointwise(w[0], L[9], false, w[1]); });
        p.time("depthwise+pool", [&] { convDepthwisePool(w[1], L[10], true, w[0], w[2]); });
        profiledBlock(p, w[2], L, 11, w[1], w[3]);
        p.time("maxPool2x2", [&] { maxPool2x2(w[3], w[2]); });
        profiledBlock(p, w[2], L, 15, w[1], w[4]);
        p.time("maxPool2x2", [&] { maxPool2x2(w[4], w[2]); });
        profiledBlock(p, w[2], L, 19, w[1], w[5]);
        profiledPair(p, w[5], L[27], L[28], true, w[1], w[6]);
        profiledHeads(p, w[6], 2, w[1], together, heads);
        p.time("upsampleAdd", [&] { upsampleAdd(w[6], w[4], w[7]); });
        profiledPair(p, w[7], L[25], L[26], true, w[1], w[8]);
        profiledHeads(p, w[8], 1, w[1], together, heads);
        p.time("upsampleAdd", [&] { upsampleAdd(w[8], w[3], w[7]); });
        profiledPair(p, w[7], L[23], L[24], true, w[1], w[2]);
        profiledHeads(p, w[2], 0, w[1], together, heads);
        p.time("decodeHeads", [&] { decodeHeads(heads, outputs); });
        p.time("detectionOutput", [&] {
            benchmark::DoNotOptimize(
                detectionOutput(outputs[0], outputs[1], outputs[2], outputs[3], 0.45f, 0.2f, 1000, 512));
        });
    }
    double total = 0;
    for (auto& [kind, sec] : p.seconds) total += sec;
    std::printf("Thread-CPU ms per picture at %dx%d, mean of %d calls (%s, %d lanes)\n", width, height, calls,
                kernelTarget(), kernelLanes());
    for (auto& [kind, sec] : p.seconds)
        std::printf("  %-20s %8.3f ms  %5.1f%%\n", kind.c_str(), sec * 1e3 / calls, 100.0 * sec / total);
    std::printf("  %-20s %8.3f ms\n", "total", total * 1e3 / calls);
    double network = 0;
    for (int call = 0; call < calls + 1; call++) {
        const double t0 = threadSeconds();
        runNetwork(picture.data(), width, height, width * 3, L, s, s.outputs);
        if (call > 0) network += threadSeconds() - t0;
    }
    std::printf("runNetwork as it runs, rows in flight: %.3f ms (the network above, one map at a time: %.3f ms)\n",
                network * 1e3 / calls, (total - p.seconds["decodeHeads"] - p.seconds["detectionOutput"]) * 1e3 / calls);
    return 0;
}

// Takes --target=NAME out of the arguments and switches the kernels to it.
static bool chooseTarget(int& argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--target=", 9) != 0) continue;
        const std::string name = argv[i] + 9;
        for (int j = i; j < argc; j++) argv[j] = argv[j + 1];
        argc--;
        if (useKernelTarget(name)) return true;
        std::string known;
        for (const std::string& t : kernelTargets()) known += " " + t;
        std::fprintf(stderr, "bench_detector: no target %s here; this CPU runs:%s\n", name.c_str(), known.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (!chooseTarget(argc, argv)) return 2;
    for (int i = 1; i < argc; i++) {
        int width = 640, height = 480;
        if (std::strcmp(argv[i], "--profile") == 0 || std::sscanf(argv[i], "--profile=%dx%d", &width, &height) == 2)
            return runProfile(width, height, 20);
    }
    std::printf("Highway target %s, %d float lanes\n", kernelTarget(), kernelLanes());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
