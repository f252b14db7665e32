// Where a 1080p scan's time goes, stage by stage, on one real frame: the scene
// signature on the job thread, the conversion to each detector picture, and the
// whole frame search at the first size and at every size (conversion + network
// + merging). The frame is hamilton.mp4's first frame scaled up to 1920 x 1080;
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

static const Yuv& frame1080() {
    static Yuv big;
    if (big.width) return big;
    VideoInfo info;
    Failure failure;
    const ReaderPtr reader = openVideo(sharedDir() + "/testdata/videos/hamilton.mp4", info, failure);
    Yuv small;
    int64_t time = 0;
    if (!reader || read(*reader, small, time, failure) != ReadOutcome::Frame) {
        std::fprintf(stderr, "can't read hamilton.mp4: %s\n", failure.sentence.c_str());
        std::exit(1);
    }
    allocateYuv(big, 1920, 1080, false);
    // Nearest-neighbour scaling keeps the picture's content for the network.
    for (int plane = 0; plane < 2; ++plane) {
        const YuvPlane& from = small.planes[plane];
        const YuvPlane& to = big.planes[plane];
        for (int32_t y = 0; y < to.height; ++y)
            for (int32_t x = 0; x < to.width; ++x)
                for (int32_t k = 0; k < to.step; ++k)
                    to.data[int64_t(y) * to.stride + int64_t(x) * to.step + k] =
                        from.data[int64_t(y * from.height / to.height) * from.stride +
                                  int64_t(x * from.width / to.width) * from.step + k];
    }
    return big;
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

// The same frame read as HLG or PQ: the conversion then tone-maps every pixel.
static void BM_HdrFrameToPicture(benchmark::State& state) {
    // Frames are not copied; the shared one is relabelled for this run and back.
    Yuv& frame = const_cast<Yuv&>(frame1080());
    const int32_t own = frame.colour.transfer;
    frame.colour.transfer = int32_t(state.range(0));
    std::vector<uint8_t> picture;
    for (auto _ : state) {
        frameToPicture(frame, 0, 1920, 1080, 3, picture);
        benchmark::DoNotOptimize(picture.data());
    }
    frame.colour.transfer = own;
}
BENCHMARK(BM_HdrFrameToPicture)->ArgName("transfer")->Arg(kTransferHlg)->Arg(kTransferPq)->Unit(benchmark::kMillisecond);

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
