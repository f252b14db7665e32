// The hiding effects at the sizes the program meets: a 12-megapixel photo
// (4000 x 3000 RGBA) with 20 faces of 120 to 400 pixels, each effect; and a
// 1080p NV12 frame with 5 faces, as the save path sees it, and with one close-up. Each benchmark first
// checks that the boxes changed and the pixels between them did not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effects/hide_in_frame.h"
#include "effects/hide_in_picture.h"

static std::vector<uint8_t> busyBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t s = 7;
    for (auto& b : bytes) {
        s = s * 1103515245u + 12345u;
        b = uint8_t(s >> 16);
    }
    return bytes;
}

// count faces on a grid over width x height, sizes from 120 to 400 pixels.
static std::vector<Box> faceBoxes(int32_t width, int32_t height, int count) {
    std::vector<Box> boxes;
    const int columns = 5, rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const float side = 120.0f + 280.0f * float(i) / float(count - 1);
        const float cx = (float(i % columns) + 0.5f) * float(width) / columns;
        const float cy = (float(i / columns) + 0.5f) * float(height) / rows;
        boxes.push_back({cx - side / 2, cy - side * 0.6f, cx + side / 2, cy + side * 0.6f});
    }
    return boxes;
}

static void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_effects: %s\n", what);
        std::abort();
    }
}

static void BM_hideInPicture12Mp(benchmark::State& state) {
    const int32_t w = 4000, h = 3000;
    const Effect effect = Effect(state.range(0));
    std::vector<uint8_t> pixels = busyBytes(size_t(w) * h * 4);
    const std::vector<Box> boxes = faceBoxes(w, h, 20);
    EffectScratch scratch;
    {
        const std::vector<uint8_t> before = pixels;
        hideInPicture(pixels.data(), w, h, w * 4, boxes, effect, scratch);
        const Box& b = boxes[10];
        const size_t centre = (size_t((b.y1 + b.y2) / 2) * w + size_t((b.x1 + b.x2) / 2)) * 4;
        check(pixels[centre] != before[centre] || pixels[centre + 1] != before[centre + 1], "a face was not changed");
        check(pixels[4 * 5] == before[4 * 5], "a pixel outside every face changed");
    }
    for (auto _ : state) {
        hideInPicture(pixels.data(), w, h, w * 4, boxes, effect, scratch);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(effect == Effect::Blur ? "blur" : effect == Effect::Pixelate ? "pixelate" : "black box");
}
BENCHMARK(BM_hideInPicture12Mp)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_hideInFrame1080p(benchmark::State& state) {
    const Effect effect = Effect(state.range(0));
    Yuv frame;
    allocateYuv(frame, 1920, 1080, false);
    const std::vector<uint8_t> content = busyBytes(frame.storage.size());
    std::copy(content.begin(), content.end(), frame.storage.begin());  // in place: the planes point into it
    const std::vector<Box> boxes = faceBoxes(1920, 1080, 5);
    EffectScratch scratch;
    {
        const std::vector<uint8_t> before = frame.storage;
        hideInFrame(frame, boxes, effect, scratch);
        check(frame.storage != before, "the frame was not changed");
        check(frame.storage[0] == before[0], "a sample outside every face changed");
    }
    for (auto _ : state) {
        hideInFrame(frame, boxes, effect, scratch);
        benchmark::DoNotOptimize(frame.storage.data());
    }
    state.SetLabel(effect == Effect::Blur ? "blur" : effect == Effect::Pixelate ? "pixelate" : "black box");
}
BENCHMARK(BM_hideInFrame1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A close-up: one face as tall as the 1080p frame, the largest work area the blur meets.
static void BM_blurCloseUp1080p(benchmark::State& state) {
    Yuv frame;
    allocateYuv(frame, 1920, 1080, false);
    const std::vector<uint8_t> content = busyBytes(frame.storage.size());
    std::copy(content.begin(), content.end(), frame.storage.begin());
    const std::vector<Box> boxes = {{930, 156, 1512, 1119}};
    EffectScratch scratch;
    for (auto _ : state) {
        hideInFrame(frame, boxes, Effect::Blur, scratch);
        benchmark::DoNotOptimize(frame.storage.data());
    }
}
BENCHMARK(BM_blurCloseUp1080p)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
