// Where a 1080p scan's time goes, stage by stage, on one real frame: the scene
// signature on the job thread, the conversion to each detector picture, and the
// whole frame search at the first size and at every size (conversion + network
// + merging), and a 4K HDR frame's conversion. The frames are hamilton.mp4's first
// frame scaled up to 1920 x 1080 and 3840 x 2160;
// OBSCURIO_SHARED_DIR names the shared folder (default ../shared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "detect/frame_detect.h"
#include "detect/frame_to_picture.h"
#include "media/reader.h"
#include "scan/frame_sampler.h"

static std::string sharedDir() {
    const char* dir = std::getenv("OBSCURIO_SHARED_DIR");
    return dir ? dir : "../shared";
}

// hamilton.mp4's first frame at w x h by nearest neighbour, which keeps the
// picture's content for the network: NV12, or planar with 10-bit samples.
static Yuv scaledUp(int32_t w, int32_t h, int32_t bitDepth, int32_t transfer) {
    VideoInfo info;
    Failure failure;
    const ReaderPtr reader = openVideo(sharedDir() + "/testdata/videos/hamilton.mp4", info, failure);
    Yuv small;
    int64_t time = 0;
    if (!reader || read(*reader, small, time, failure) != ReadOutcome::Frame) {
        std::fprintf(stderr, "can't read hamilton.mp4: %s\n", failure.sentence.c_str());
        std::exit(1);
    }
    Yuv big;
    allocateYuv(big, w, h, false, bitDepth);
    big.colour = small.colour;
    big.colour.transfer = transfer;
    for (int plane = 0; plane < 3; ++plane) {
        const YuvPlane& to = big.planes[plane];
        if (!to.data) continue;
        const YuvPlane& from = small.planes[plane == 0 ? 0 : 1];
        const int32_t steps = big.planar ? 1 : to.step, first = plane == 2 ? 1 : 0;
        for (int32_t y = 0; y < to.height; ++y)
            for (int32_t x = 0; x < to.width; ++x)
                for (int32_t k = 0; k < steps; ++k) {
                    const uint8_t v = from.data[int64_t(y * from.height / to.height) * from.stride +
                                                int64_t(x * from.width / to.width) * from.step + first + k];
                    uint8_t* at = to.data + int64_t(y) * to.stride;
                    if (bitDepth > 8) reinterpret_cast<uint16_t*>(at)[x] = uint16_t(4 * v + (x & 3));
                    else at[int64_t(x) * to.step + k] = v;
                }
    }
    return big;
}

static const Yuv& frame1080() {
    static const Yuv frame = scaledUp(1920, 1080, 8, 1);
    return frame;
}

static void BM_FrameSignature(benchmark::State& state) {
    const Yuv& frame = frame1080();
    uint8_t signature[kSignatureCells];
    for (auto _ : state) {
        frameSignature(frame, signature);
        benchmark::DoNotOptimize(signature);
    }
}
BENCHMARK(BM_FrameSignature)->Unit(benchmark::kMillisecond);

static void BM_FrameToPicture(benchmark::State& state) {
    const Yuv& frame = frame1080();
    const int32_t w = int32_t(state.range(0)), h = w * 9 / 16;
    std::vector<uint8_t> picture;
    for (auto _ : state) {
        frameToPicture(frame, 0, w, h, 3, picture);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_FrameToPicture)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

// The same frame labelled HLG or PQ: the conversion then tone-maps every pixel.
static void BM_HdrFrameToPicture(benchmark::State& state) {
    static const Yuv hlg = scaledUp(1920, 1080, 8, kTransferHlg), pq = scaledUp(1920, 1080, 8, kTransferPq);
    const Yuv& frame = state.range(0) == kTransferHlg ? hlg : pq;
    std::vector<uint8_t> picture;
    for (auto _ : state) {
        frameToPicture(frame, 0, 1920, 1080, 3, picture);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_HdrFrameToPicture)->ArgName("transfer")->Arg(kTransferHlg)->Arg(kTransferPq)->Unit(benchmark::kMillisecond);

// A phone's 4K HLG frame to each detector picture: as the decoder gives it (10 bits)
// or already narrowed to 8.
static void BM_Frame4kToPicture(benchmark::State& state) {
    static const Yuv deep = scaledUp(3840, 2160, 10, kTransferHlg), narrow = scaledUp(3840, 2160, 8, kTransferHlg);
    const Yuv& frame = state.range(0) > 8 ? deep : narrow;
    const int32_t w = int32_t(state.range(1)), h = w * 9 / 16;
    std::vector<uint8_t> picture;
    for (auto _ : state) {
        frameToPicture(frame, 0, w, h, 3, picture);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_Frame4kToPicture)
    ->ArgNames({"bits", "width"})
    ->ArgsProduct({{8, 10}, {640, 1920}})
    ->Unit(benchmark::kMillisecond);

static void BM_DetectFrame(benchmark::State& state) {
    const Yuv& frame = frame1080();
    std::vector<Detection> detections;
    std::vector<uint8_t> picture;
    int32_t w = 0, h = 0;
    float scale = 1;
    for (auto _ : state) {
        detectFrame(frame, 0, detections, picture, w, h, scale, state.range(0) != 0, state.range(1) != 0);
        benchmark::DoNotOptimize(detections.data());
    }
    state.counters["faces"] = double(detections.size());
}
// turned: also searched turned a quarter turn each way, for faces lying on their side.
BENCHMARK(BM_DetectFrame)
    ->ArgNames({"allSizes", "turned"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
