// detect/kernels: the network's convolutions, pooling and upsampling; see kernels.h.
// Compiled once per vector target (foreach_target); every call goes to the target chosen
// for this CPU. A Blob pixel starts on a multiple of 16 floats, a whole vector of every
// target, so pixel-start loads and stores are aligned.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "detect/kernels.cpp"
#include <hwy/foreach_target.h>  // before highway.h

#include <hwy/highway.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>
#include <vector>

#include "detect/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using FloatTag = hn::ScalableTag<float>;
using FloatVec = hn::Vec<FloatTag>;
constexpr int kLanes = int(hn::MaxLanes(FloatTag()));
static_assert(kBlobLanes % kLanes == 0, "a Blob pixel must hold whole vectors");

int64_t Target() { return HWY_TARGET; }
int Lanes() { return kLanes; }

// [SECTION] input gather

// Output pixel (r, c) of the gather: 27 values and 5 zeros.
static HWY_INLINE void gatherPixel(const unsigned char* pixels, int width, int height, int rowStride, int r, int c,
                                   float* o) {
    for (int dy = -1; dy <= 1; dy++) {
        const int y = 2 * r + dy;
        for (int dx = -1; dx <= 1; dx++) {
            const int x = 2 * c + dx;
            float* lane = o + 3 * (3 * (dy + 1) + (dx + 1));
            if (y >= 0 && y < height && x >= 0 && x < width) {
                const unsigned char* p = pixels + size_t(y) * rowStride + size_t(x) * 3;
                lane[0] = p[0];
                lane[1] = p[1];
                lane[2] = p[2];
            } else {
                lane[0] = lane[1] = lane[2] = 0.0f;
            }
        }
    }
    for (int k = 27; k < 32; k++) o[k] = 0.0f;
}

// Bytes one gather row reads: the 9 it uses, rounded up to whole vectors.
constexpr int kGatherBytes = (9 + kLanes - 1) / kLanes * kLanes;

// gatherPixel for a pixel whose neighbourhood and whole-vector reads lie inside the
// picture: three rows of 9 contiguous bytes. Each row's stores run up to a vector
// past its 9 floats and are overwritten by the next row's (the last row's by the
// zeros, then by the next pixel), so `o` needs kGatherBytes - 9 floats of room after
// its 32.
static HWY_INLINE void gatherInside(const unsigned char* pixels, int rowStride, int r, int c, float* o) {
    const FloatTag d;
    const hn::Rebind<int32_t, FloatTag> di;
    const hn::Rebind<uint8_t, FloatTag> db;
    const unsigned char* p = pixels + size_t(2 * r - 1) * rowStride + size_t(2 * c - 1) * 3;
    for (int row = 0; row < 3; row++, p += rowStride)
        for (int k = 0; k < 9; k += kLanes) hn::StoreU(hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(db, p + k))), d, o + 9 * row + k);
    for (int k = 27; k < 32; k++) o[k] = 0.0f;
}

void ImageToBlob(const unsigned char* pixels, int width, int height, int rowStride, int padDivisor, Blob& out) {
    reshapeBlob(out, paddedTo(height, padDivisor) / 2, paddedTo(width, padDivisor) / 2, 32);
    for (int r = 0; r < out.rows; r++)
        for (int c = 0; c < out.cols; c++) gatherPixel(pixels, width, height, rowStride, r, c, pixelAt(out, r, c));
}

// [SECTION] pointwise convolution

// P pixels times NV vectors of filters: each input value is broadcast once and meets a
// row of NV weight vectors that stays in registers for all P pixels. The loops are
// unrolled fully, so the accumulators live in registers.
template <int NV, int P>
static HWY_INLINE void packedStep(const float* in, size_t inStep, int channels, const float* w, int paddedFilters,
                                  const float* bias, bool relu, float* out, size_t outStep) {
    const FloatTag d;
    FloatVec acc[P][NV];
    HWY_UNROLL(4)
    for (int j = 0; j < NV; j++) {
        const FloatVec b = hn::Load(d, bias + j * kLanes);
        HWY_UNROLL(32)
        for (int p = 0; p < P; p++) acc[p][j] = b;
    }
    for (int k = 0; k < channels; k++) {
        const float* row = w + size_t(k) * paddedFilters;
        FloatVec wv[NV];
        HWY_UNROLL(4)
        for (int j = 0; j < NV; j++) wv[j] = hn::Load(d, row + j * kLanes);
        HWY_UNROLL(32)
        for (int p = 0; p < P; p++) {
            const FloatVec x = hn::Set(d, in[p * inStep + k]);
            HWY_UNROLL(4)
            for (int j = 0; j < NV; j++) acc[p][j] = hn::MulAdd(x, wv[j], acc[p][j]);
        }
    }
    const FloatVec zero = hn::Zero(d);
    HWY_UNROLL(32)
    for (int p = 0; p < P; p++) {
        HWY_UNROLL(4)
        for (int j = 0; j < NV; j++)
            hn::Store(relu ? hn::Max(acc[p][j], zero) : acc[p][j], d, out + p * outStep + j * kLanes);
    }
}

// Accumulators per step, so a multiply-add never waits for the one before it and the
// weights and broadcasts still fit: 8 of the 16 SSE registers, 12 of the 16 AVX2
// registers, 24 of AVX-512's 32.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
constexpr int kAccumulators = 24;
#elif HWY_TARGET == HWY_AVX2
constexpr int kAccumulators = 12;
#else
constexpr int kAccumulators = 8;
#endif
// Pixels per tile: a multiple of every step's pixel count, and few enough that the
// tile's inputs stay in the first-level cache while each filter block passes over them.
constexpr int kTilePixels = 48;

// One block of NV filter vectors for the n pixels of a tile.
template <int NV>
static HWY_INLINE void packedBlock(const float* in, size_t inStep, int n, const PackedWeights& pw, int f, bool relu,
                                   float* out, size_t outStep) {
    constexpr int P = std::max(1, kAccumulators / NV);
    static_assert(kTilePixels % P == 0, "a tile holds whole steps");
    const int pf = pw.paddedFilters;
    const float* w = pw.weights.data() + f;
    const float* b = pw.biases.data() + f;
    int q = 0;
    for (; q + P <= n; q += P)
        packedStep<NV, P>(in + q * inStep, inStep, pw.activeChannels, w, pf, b, relu, out + q * outStep + f, outStep);
    for (; q < n; q++)
        packedStep<NV, 1>(in + q * inStep, inStep, pw.activeChannels, w, pf, b, relu, out + q * outStep + f, outStep);
}

// The n pixels of one tile through every filter block. Padded filters carry zero
// weights and biases, so the padding lanes of the output come out 0 without a separate pass.
static void packedTile(const float* src, size_t inStep, int n, const PackedWeights& pw, bool relu, float* dst,
                       size_t outStep) {
    const int pf = pw.paddedFilters;
    int f = 0;
    for (; f + 4 * kLanes <= pf; f += 4 * kLanes) packedBlock<4>(src, inStep, n, pw, f, relu, dst, outStep);
    for (; f + 2 * kLanes <= pf; f += 2 * kLanes) packedBlock<2>(src, inStep, n, pw, f, relu, dst, outStep);
    for (; f < pf; f += kLanes) packedBlock<1>(src, inStep, n, pw, f, relu, dst, outStep);
}

// One dot product per pixel and filter: a vector sum over whole vectors, then the rest.
static void pointwiseGeneric(const float* in, size_t inStep, int pixels, const ConvLayer& layer, bool relu,
                             float* out, size_t outStep) {
    const FloatTag d;
    const int channels = layer.channels, filters = layer.filters;
    const float* bias = layer.biases.data.data();
    for (int i = 0; i < pixels; i++) {
        const float* x = in + i * inStep;
        float* o = out + i * outStep;
        for (int f = 0; f < filters; f++) {
            const float* w = pixelAt(layer.weights, 0, f);
            FloatVec sum = hn::Zero(d);
            int k = 0;
            for (; k + kLanes <= channels; k += kLanes) sum = hn::MulAdd(hn::Load(d, x + k), hn::Load(d, w + k), sum);
            float s = hn::GetLane(hn::SumOfLanes(d, sum));
            for (; k < channels; k++) s += x[k] * w[k];
            s += bias[f];
            o[f] = relu ? std::max(s, 0.0f) : s;
        }
        for (size_t f = size_t(filters); f < outStep; f++) o[f] = 0.0f;
    }
}

void PointwiseRow(const float* in, size_t inStep, int pixels, const ConvLayer& layer, bool relu, float* out,
                  size_t outStep) {
    if (!layer.packed.enabled) return pointwiseGeneric(in, inStep, pixels, layer, relu, out, outStep);
    for (int i = 0; i < pixels; i += kTilePixels)
        packedTile(in + i * inStep, inStep, std::min(kTilePixels, pixels - i), layer.packed, relu, out + i * outStep,
                   outStep);
}

void ConvPointwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    assert(&out != &in);
    reshapeBlob(out, in.rows, in.cols, layer.filters);
    PointwiseRow(in.data.data(), in.channelStep, in.rows * in.cols, layer, relu, out.data.data(), out.channelStep);
}

// The gather and the first two pointwise layers a tile at a time: the gathered input
// and the first layer's output stay in the first-level cache instead of passing
// through memory as full-size maps. The same arithmetic as the three kernels in turn.
void StemRow(const unsigned char* pixels, int width, int height, int rowStride, int r, int cols,
             const ConvLayer& first, const ConvLayer& second, float* out) {
    HWY_ALIGN float gathered[kTilePixels * 32 + kGatherBytes];
    HWY_ALIGN float middle[kTilePixels * kBlobLanes];
    const size_t outStep = size_t(roundUpToLanes(second.filters));
    // Pixels whose gather stays inside the picture: rows 1 .. lastRow, columns 1 .. lastColumn.
    const int lastRow = (height - 2) / 2, lastColumn = (3 * width - kGatherBytes) / 6;
    const bool rowInside = r >= 1 && r <= lastRow;
    for (int c0 = 0; c0 < cols; c0 += kTilePixels) {
        const int n = std::min(kTilePixels, cols - c0);
        for (int q = 0; q < n; q++) {
            const int c = c0 + q;
            if (rowInside && c >= 1 && c <= lastColumn)
                gatherInside(pixels, rowStride, r, c, gathered + q * 32);
            else
                gatherPixel(pixels, width, height, rowStride, r, c, gathered + q * 32);
        }
        packedTile(gathered, 32, n, first.packed, true, middle, kBlobLanes);
        packedTile(middle, kBlobLanes, n, second.packed, false, out + c0 * outStep, outStep);
    }
}

// [SECTION] depthwise convolution

// The interior pixels of one row, c = 1 .. cols - 2: all nine taps without bounds tests.
// A few vectors of channels at a time across the row, so their nine weights and bias
// stay close and each tap costs one load. NV vectors hold the channels in use; `step`
// floats lie between neighbouring pixels.
template <int NV>
static void depthwiseInteriorRow(const float* const rows[3], size_t step, int cols, const float* w, const float* bias,
                                 bool relu, float* out) {
    const FloatTag d;
    const FloatVec zero = hn::Zero(d);
    // G vectors of channels per pass over the row: a pass reads whole runs of each
    // pixel's floats instead of every NV-th vector, which the memory system serves far
    // better; weights beyond the registers come from the first-level cache.
    constexpr int G = NV % 8 == 0 ? 8 : NV % 4 == 0 ? 4 : NV % 2 == 0 ? 2 : 1;
    for (int j0 = 0; j0 < NV; j0 += G) {
        FloatVec wt[G][9], b[G];
        HWY_UNROLL(8)
        for (int g = 0; g < G; g++) {
            for (int t = 0; t < 9; t++) wt[g][t] = hn::Load(d, w + t * step + (j0 + g) * kLanes);
            b[g] = hn::Load(d, bias + (j0 + g) * kLanes);
        }
        const float* up = rows[0] + j0 * kLanes;
        const float* mid = rows[1] + j0 * kLanes;
        const float* down = rows[2] + j0 * kLanes;
        float* o = out + j0 * kLanes;
        for (int c = 1; c <= cols - 2; c++) {
            const size_t left = (c - 1) * step, center = c * step, right = (c + 1) * step;
            HWY_UNROLL(8)
            for (int g = 0; g < G; g++) {
                const size_t k = g * kLanes;
                FloatVec acc = hn::MulAdd(hn::Load(d, up + left + k), wt[g][0], b[g]);
                acc = hn::MulAdd(hn::Load(d, up + center + k), wt[g][1], acc);
                acc = hn::MulAdd(hn::Load(d, up + right + k), wt[g][2], acc);
                acc = hn::MulAdd(hn::Load(d, mid + left + k), wt[g][3], acc);
                acc = hn::MulAdd(hn::Load(d, mid + center + k), wt[g][4], acc);
                acc = hn::MulAdd(hn::Load(d, mid + right + k), wt[g][5], acc);
                acc = hn::MulAdd(hn::Load(d, down + left + k), wt[g][6], acc);
                acc = hn::MulAdd(hn::Load(d, down + center + k), wt[g][7], acc);
                acc = hn::MulAdd(hn::Load(d, down + right + k), wt[g][8], acc);
                hn::Store(relu ? hn::Max(acc, zero) : acc, d, o + center + k);
            }
        }
    }
}

// Floats of a pixel the kernels compute: the channels in use rounded up to whole vectors.
static int activeFloats(int channels) { return (channels + kLanes - 1) / kLanes * kLanes; }

// Pixel c of a row, taps outside the map (a null row, a column outside 0 .. cols - 1)
// skipped; also the interior path for other widths.
static void depthwisePixel(const float* const rows[3], int cols, int channels, int step, const float* w,
                           const float* bias, bool relu, int c, float* out) {
    const FloatTag d;
    const FloatVec zero = hn::Zero(d);
    const int active = activeFloats(channels);
    for (int j = 0; j < active; j += kLanes) {
        FloatVec acc = hn::Load(d, bias + j);
        for (int dy = 0; dy < 3; dy++) {
            if (!rows[dy]) continue;
            for (int dx = -1; dx <= 1; dx++) {
                const int x = c + dx;
                if (x < 0 || x >= cols) continue;
                const int t = 3 * dy + (dx + 1);
                acc = hn::MulAdd(hn::Load(d, rows[dy] + size_t(x) * step + j), hn::Load(d, w + t * step + j), acc);
            }
        }
        hn::Store(relu ? hn::Max(acc, zero) : acc, d, out + j);
    }
    // Padding lanes: zero weights and biases give 0 already; clear them anyway so
    // stale or non-finite input padding can never leak.
    for (int k = channels; k < step; k++) out[k] = 0.0f;
}

using InteriorRow = void (*)(const float* const[3], size_t, int, const float*, const float*, bool, float*);

// The unrolled interior for this map's vector count (1, 2, 3, 4, 8 or 16 here), or null.
static InteriorRow interiorRowFor(int channels) {
    switch (activeFloats(channels) / kLanes) {
        case 1: return depthwiseInteriorRow<1>;
        case 2: return depthwiseInteriorRow<2>;
        case 3: return depthwiseInteriorRow<3>;
        case 4: return depthwiseInteriorRow<4>;
        case 8: return depthwiseInteriorRow<8>;
        case 16: return depthwiseInteriorRow<16>;
        default: return nullptr;
    }
}

void DepthwiseRow(const float* const rows[3], int cols, int channels, const ConvLayer& layer, bool relu, float* out) {
    const float* w = layer.weights.data.data();  // tap t's weights at t * channelStep
    const float* bias = layer.biases.data.data();
    const int step = roundUpToLanes(channels);
    const InteriorRow interior = interiorRowFor(channels);
    if (interior && rows[0] && rows[2] && cols >= 3) {
        depthwisePixel(rows, cols, channels, step, w, bias, relu, 0, out);
        interior(rows, size_t(step), cols, w, bias, relu, out);
        depthwisePixel(rows, cols, channels, step, w, bias, relu, cols - 1, out + size_t(cols - 1) * step);
        if (channels != step)
            for (int c = 1; c <= cols - 2; c++)
                for (int k = channels; k < step; k++) out[size_t(c) * step + k] = 0.0f;
    } else {
        for (int c = 0; c < cols; c++) depthwisePixel(rows, cols, channels, step, w, bias, relu, c, out + size_t(c) * step);
    }
}

// Row r of `in` and its neighbours above and below, null outside the map.
static void rowsAround(const Blob& in, int r, const float* rows[3]) {
    for (int dy = 0; dy < 3; dy++) {
        const int y = r + dy - 1;
        rows[dy] = y >= 0 && y < in.rows ? pixelAt(in, y, 0) : nullptr;
    }
}

void ConvDepthwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    assert(&out != &in);
    reshapeBlob(out, in.rows, in.cols, in.channels);
    const float* rows[3];
    for (int r = 0; r < in.rows; r++) {
        rowsAround(in, r, rows);
        DepthwiseRow(rows, in.cols, in.channels, layer, relu, pixelAt(out, r, 0));
    }
}

// [SECTION] pooling and upsampling

// One output row of 2x2 pooling from two input rows of `cols` pixels. The maximum runs
// over all lanes: padding lanes are 0 in, so 0 out.
void PoolRow(const float* top, const float* bottom, int cols, int step, float* out) {
    const FloatTag d;
    for (int c = 0; c < cols / 2; c++) {
        const float* a = top + 2 * c * step;
        const float* e = bottom + 2 * c * step;
        float* o = out + c * step;
        for (int j = 0; j < step; j += kLanes)
            hn::Store(hn::Max(hn::Max(hn::Load(d, a + j), hn::Load(d, a + step + j)),
                              hn::Max(hn::Load(d, e + j), hn::Load(d, e + step + j))),
                      d, o + j);
    }
}

// The output is floor(rows / 2) x floor(cols / 2), so every window lies inside the input.
void MaxPool2x2(const Blob& in, Blob& out) {
    assert(&out != &in);
    reshapeBlob(out, in.rows / 2, in.cols / 2, in.channels);
    for (int r = 0; r < out.rows; r++)
        PoolRow(pixelAt(in, 2 * r, 0), pixelAt(in, 2 * r + 1, 0), in.cols, in.channelStep, pixelAt(out, r, 0));
}

// Output pixels 1 .. (cols - 3) / 2, those whose window lies inside the row, of depthwise
// rows 2r and 2r + 1 pooled 2x2: each vector's 4x4 input window is loaded once for its
// four depthwise outputs instead of nine times each. rows[0..3] are input rows 2r - 1 .. 2r + 2.
template <int NV>
static void depthwisePoolInterior(const float* const rows[4], size_t step, int cols, const float* w,
                                  const float* bias, bool relu, float* out) {
    const FloatTag d;
    const FloatVec zero = hn::Zero(d);
    const int last = (cols - 3) / 2;  // the last output pixel whose window ends inside
    for (int j = 0; j < NV; j++) {
        const size_t k = size_t(j) * kLanes;
        FloatVec wt[9];
        for (int t = 0; t < 9; t++) wt[t] = hn::Load(d, w + t * step + k);
        const FloatVec b = hn::Load(d, bias + k);
        for (int c = 1; c <= last; c++) {
            const size_t x0 = size_t(2 * c - 1) * step + k;
            FloatVec in[4][4];
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) in[y][x] = hn::Load(d, rows[y] + x0 + size_t(x) * step);
            FloatVec best;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    FloatVec acc = hn::MulAdd(in[dy][dx], wt[0], b);
                    acc = hn::MulAdd(in[dy][dx + 1], wt[1], acc);
                    acc = hn::MulAdd(in[dy][dx + 2], wt[2], acc);
                    acc = hn::MulAdd(in[dy + 1][dx], wt[3], acc);
                    acc = hn::MulAdd(in[dy + 1][dx + 1], wt[4], acc);
                    acc = hn::MulAdd(in[dy + 1][dx + 2], wt[5], acc);
                    acc = hn::MulAdd(in[dy + 2][dx], wt[6], acc);
                    acc = hn::MulAdd(in[dy + 2][dx + 1], wt[7], acc);
                    acc = hn::MulAdd(in[dy + 2][dx + 2], wt[8], acc);
                    if (relu) acc = hn::Max(acc, zero);
                    best = dy == 0 && dx == 0 ? acc : hn::Max(best, acc);
                }
            hn::Store(best, d, out + size_t(c) * step + k);
        }
    }
}

using PoolInterior = void (*)(const float* const[4], size_t, int, const float*, const float*, bool, float*);

static PoolInterior poolInteriorFor(int channels) {
    switch (activeFloats(channels) / kLanes) {
        case 1: return depthwisePoolInterior<1>;
        case 2: return depthwisePoolInterior<2>;
        case 4: return depthwisePoolInterior<4>;
        case 8: return depthwisePoolInterior<8>;
        case 16: return depthwisePoolInterior<16>;
        default: return nullptr;
    }
}

void DepthwisePoolRow(const float* const rows[4], int cols, int channels, const ConvLayer& layer, bool relu,
                      float* pair, float* out) {
    const int step = roundUpToLanes(channels);
    float* top = pair;
    float* bottom = pair + size_t(cols) * step;
    const PoolInterior interior = poolInteriorFor(channels);
    if (!interior || !rows[0] || !rows[3] || cols < 4) {
        DepthwiseRow(rows, cols, channels, layer, relu, top);
        DepthwiseRow(rows + 1, cols, channels, layer, relu, bottom);
        PoolRow(top, bottom, cols, step, out);
        return;
    }
    const float* w = layer.weights.data.data();
    const float* bias = layer.biases.data.data();
    interior(rows, size_t(step), cols, w, bias, relu, out);
    // The first output pixel, and the last when its window reaches past the row: the
    // four depthwise pixels one by one, then their maximum.
    auto edge = [&](int c) {
        for (int x = 0; x < 2; x++) {
            depthwisePixel(rows, cols, channels, step, w, bias, relu, 2 * c + x, top + size_t(x) * step);
            depthwisePixel(rows + 1, cols, channels, step, w, bias, relu, 2 * c + x, bottom + size_t(x) * step);
        }
        PoolRow(top, bottom, 2, step, out + size_t(c) * step);
    };
    const int lastInside = (cols - 3) / 2;
    edge(0);
    if (cols / 2 - 1 > lastInside) edge(cols / 2 - 1);
    if (channels != step)
        for (int c = 1; c <= lastInside; c++)
            for (int k = channels; k < step; k++) out[size_t(c) * step + k] = 0.0f;
}

void ConvDepthwisePool(const Blob& in, const ConvLayer& layer, bool relu, Blob& rowPair, Blob& out) {
    assert(&out != &in && &rowPair != &in && &rowPair != &out);
    reshapeBlob(rowPair, 2, in.cols, in.channels);
    reshapeBlob(out, in.rows / 2, in.cols / 2, in.channels);
    const float* window[4];
    for (int r = 0; r < out.rows; r++) {
        for (int y = 0; y < 4; y++) {
            const int at = 2 * r - 1 + y;
            window[y] = at >= 0 && at < in.rows ? pixelAt(in, at, 0) : nullptr;
        }
        DepthwisePoolRow(window, in.cols, in.channels, layer, relu, pixelAt(rowPair, 0, 0), pixelAt(out, r, 0));
    }
}

void UpsampleAddRow(const float* coarse, const float* fine, int cols, int channels, float* out) {
    const FloatTag d;
    const size_t step = size_t(roundUpToLanes(channels));
    const bool whole = channels % kLanes == 0;
    for (int c = 0; c < cols; c++) {
        const float* a = fine + size_t(c) * step;
        const float* b = coarse + size_t(c / 2) * step;
        float* o = out + size_t(c) * step;
        if (whole) {
            for (int k = 0; k < channels; k += kLanes) hn::Store(hn::Add(hn::Load(d, a + k), hn::Load(d, b + k)), d, o + k);
        } else {
            for (int k = 0; k < channels; k++) o[k] = a[k] + b[k];
        }
    }
}

void UpsampleAdd(const Blob& coarse, const Blob& fine, Blob& out) {
    assert(&out != &coarse);
    if (&out != &fine) reshapeBlob(out, fine.rows, fine.cols, fine.channels);
    for (int r = 0; r < fine.rows; r++)
        UpsampleAddRow(pixelAt(coarse, r / 2, 0), pixelAt(fine, r, 0), fine.cols, coarse.channels, pixelAt(out, r, 0));
}

}  // namespace HWY_NAMESPACE
}  // namespace kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kernels {
HWY_EXPORT(Target);
HWY_EXPORT(Lanes);
HWY_EXPORT(ImageToBlob);
HWY_EXPORT(StemRow);
HWY_EXPORT(PointwiseRow);
HWY_EXPORT(DepthwiseRow);
HWY_EXPORT(PoolRow);
HWY_EXPORT(DepthwisePoolRow);
HWY_EXPORT(UpsampleAddRow);
HWY_EXPORT(ConvPointwise);
HWY_EXPORT(ConvDepthwise);
HWY_EXPORT(MaxPool2x2);
HWY_EXPORT(ConvDepthwisePool);
HWY_EXPORT(UpsampleAdd);
}  // namespace kernels

const char* kernelTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(kernels::Target)()); }

int kernelLanes() { return HWY_DYNAMIC_DISPATCH(kernels::Lanes)(); }

std::vector<std::string> kernelTargets() {
    std::vector<std::string> names;
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) names.push_back(hwy::TargetName(t));
    return names;
}

bool useKernelTarget(const std::string& name) {
    hwy::DisableTargets(0);  // back to every target this CPU has
    if (name.empty()) return true;
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) {
        if (name != hwy::TargetName(t)) continue;
        hwy::DisableTargets(t - 1);  // every better target has a lower bit
        return true;
    }
    return false;
}

void imageToBlob(const unsigned char* pixels, int width, int height, int pixelChannels, int rowStride,
                 int padDivisor, Blob& out) {
    (void)pixelChannels;  // always 3: the lane layout is for three channels
    HWY_DYNAMIC_DISPATCH(kernels::ImageToBlob)(pixels, width, height, rowStride, padDivisor, out);
}

static void checkStemLayers(const ConvLayer& first, const ConvLayer& second) {
    if (!first.packed.enabled || first.channels != 32 || first.packed.paddedFilters != kBlobLanes ||
        !second.packed.enabled || second.channels != first.filters)
        std::abort();  // only the network's own first two layers
}

void stemPointwise(const unsigned char* pixels, int width, int height, int rowStride, int padDivisor,
                   const ConvLayer& first, const ConvLayer& second, Blob& out) {
    checkStemLayers(first, second);
    reshapeBlob(out, paddedTo(height, padDivisor) / 2, paddedTo(width, padDivisor) / 2, second.filters);
    for (int r = 0; r < out.rows; r++)
        HWY_DYNAMIC_DISPATCH(kernels::StemRow)(pixels, width, height, rowStride, r, out.cols, first, second,
                                               pixelAt(out, r, 0));
}

void stemRow(const unsigned char* pixels, int width, int height, int rowStride, int r, int cols,
             const ConvLayer& first, const ConvLayer& second, float* out) {
    checkStemLayers(first, second);
    HWY_DYNAMIC_DISPATCH(kernels::StemRow)(pixels, width, height, rowStride, r, cols, first, second, out);
}

void pointwiseRow(const float* in, int pixels, const ConvLayer& layer, bool relu, float* out) {
    HWY_DYNAMIC_DISPATCH(kernels::PointwiseRow)(in, size_t(roundUpToLanes(layer.channels)), pixels, layer, relu, out,
                                                size_t(roundUpToLanes(layer.filters)));
}

void depthwiseRow(const float* const rows[3], int cols, int channels, const ConvLayer& layer, bool relu, float* out) {
    HWY_DYNAMIC_DISPATCH(kernels::DepthwiseRow)(rows, cols, channels, layer, relu, out);
}

void depthwisePoolRow(const float* const rows[4], int cols, int channels, const ConvLayer& layer, bool relu,
                      float* pair, float* out) {
    HWY_DYNAMIC_DISPATCH(kernels::DepthwisePoolRow)(rows, cols, channels, layer, relu, pair, out);
}

void poolRow(const float* top, const float* bottom, int cols, int channels, float* out) {
    HWY_DYNAMIC_DISPATCH(kernels::PoolRow)(top, bottom, cols, roundUpToLanes(channels), out);
}

void upsampleAddRow(const float* coarse, const float* fine, int cols, int channels, float* out) {
    HWY_DYNAMIC_DISPATCH(kernels::UpsampleAddRow)(coarse, fine, cols, channels, out);
}

void convPointwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    HWY_DYNAMIC_DISPATCH(kernels::ConvPointwise)(in, layer, relu, out);
}

void convDepthwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    HWY_DYNAMIC_DISPATCH(kernels::ConvDepthwise)(in, layer, relu, out);
}

void maxPool2x2(const Blob& in, Blob& out) { HWY_DYNAMIC_DISPATCH(kernels::MaxPool2x2)(in, out); }

void convDepthwisePool(const Blob& in, const ConvLayer& layer, bool relu, Blob& rowPair, Blob& out) {
    HWY_DYNAMIC_DISPATCH(kernels::ConvDepthwisePool)(in, layer, relu, rowPair, out);
}

void upsampleAdd(const Blob& coarse, const Blob& fine, Blob& out) {
    HWY_DYNAMIC_DISPATCH(kernels::UpsampleAdd)(coarse, fine, out);
}
#endif  // HWY_ONCE
