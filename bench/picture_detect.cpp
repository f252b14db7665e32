// Time of the picture searches: a 12-megapixel photo (searched at 640, 1920 and 3072)
// and the frame conversion a video scan does for every searched 1080p frame.
//   bench_picture_detect [--benchmark_filter=...]
// The photo is the crowd fixture scaled up; OBSCURIO_SHARED_DIR names the shared
// folder when it is not beside the source tree.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "detect/frame_to_picture.h"
#include "detect/picture_detect.h"
#include "detect/picture_scale.h"
#include "media/photo.h"

static std::string sharedDir() {
    if (const char* dir = std::getenv("OBSCURIO_SHARED_DIR")) return dir;
    const std::string source = __FILE__;  // .../bench/picture_detect.cpp
    return source.substr(0, source.rfind("/bench/")) + "/../shared";
}

// The crowd photo (1280 x 960, about 33 faces) scaled to 4000 x 3000.
static const RgbImage* twelveMegapixels() {
    static RgbImage photo;
    if (photo.pixels.empty()) {
        RgbImage crowd;
        Failure failure;
        if (!loadPhoto(sharedDir() + "/testdata/photos/cnnresult.png", crowd, failure)) return nullptr;
        std::vector<uint8_t> bgr;
        resizeToBgr(crowd, 4000, 3000, bgr);
        photo = RgbImage{4000, 3000, std::vector<uint8_t>(4000u * 3000u * 4u, 255)};
        for (size_t i = 0; i < 4000u * 3000u; i++)
            for (size_t c = 0; c < 3; c++) photo.pixels[4 * i + c] = bgr[3 * i + 2 - c];
    }
    return &photo;
}

static void detectPicture12Mp(benchmark::State& state) {
    const RgbImage* photo = twelveMegapixels();
    if (!photo) {
        state.SkipWithError("cnnresult.png not found: set OBSCURIO_SHARED_DIR");
        return;
    }
    // The search runs on its own thread, so the process's CPU time is the load-free figure.
    auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    size_t faces = 0;
    const double cpuBefore = cpuSeconds();
    for (auto _ : state) {
        const std::vector<Detection> found = detectPicture(*photo, true);
        faces = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["faces"] = double(faces);
    state.counters["cpu_ms"] = benchmark::Counter((cpuSeconds() - cpuBefore) * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(detectPicture12Mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void frameToPicture1080p(benchmark::State& state) {
    Yuv frame;
    allocateYuv(frame, 1920, 1080, false);
    for (size_t i = 0; i < frame.storage.size(); i++) frame.storage[i] = uint8_t(i * 7 % 251);
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        frameToPicture(frame, 0, w, h, 3, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(frameToPicture1080p)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
