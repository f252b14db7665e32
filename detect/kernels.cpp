// detect/kernels: the network's convolutions, pooling and upsampling; see kernels.h.
// Every Blob pixel starts on a whole vector, so pixel-start loads and stores are aligned.
#include "detect/kernels.h"

#include <algorithm>
#include <cassert>

#include "detect/simd.h"

// [SECTION] input gather

void imageToBlob(const unsigned char* pixels, int width, int height, int pixelChannels, int rowStride,
                 int padDivisor, Blob& out) {
    (void)pixelChannels;  // always 3: the lane layout below is for three channels
    const int paddedHeight = padDivisor * ((height - 1) / padDivisor + 1);
    const int paddedWidth = padDivisor * ((width - 1) / padDivisor + 1);
    reshapeBlob(out, paddedHeight / 2, paddedWidth / 2, 32);
    for (int r = 0; r < out.rows; r++) {
        for (int c = 0; c < out.cols; c++) {
            float* o = pixelAt(out, r, c);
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
    }
}

// [SECTION] pointwise convolution

// P pixels times NV vectors of filters: each input value is broadcast once and meets a
// row of NV weight vectors that stays in registers for all P pixels.
template <int NV, int P>
static HWY_INLINE void packedStep(const float* in, size_t inStep, int channels, const float* w, int paddedFilters,
                                  const float* bias, bool relu, float* out, size_t outStep) {
    const FloatTag d;
    FloatVec acc[P][NV];
    for (int j = 0; j < NV; j++) {
        const FloatVec b = hn::Load(d, bias + j * kLanes);
        for (int p = 0; p < P; p++) acc[p][j] = b;
    }
    for (int k = 0; k < channels; k++) {
        const float* row = w + size_t(k) * paddedFilters;
        FloatVec x[P];
        for (int p = 0; p < P; p++) x[p] = hn::Set(d, in[p * inStep + k]);
        for (int j = 0; j < NV; j++) {
            const FloatVec wv = hn::Load(d, row + j * kLanes);
            for (int p = 0; p < P; p++) acc[p][j] = hn::MulAdd(x[p], wv, acc[p][j]);
        }
    }
    const FloatVec zero = hn::Zero(d);
    for (int p = 0; p < P; p++)
        for (int j = 0; j < NV; j++)
            hn::Store(relu ? hn::Max(acc[p][j], zero) : acc[p][j], d, out + p * outStep + j * kLanes);
}

// Measured at 640x480: 4 vectors of filters for 2 pixels fills 14 of the 16 SSE
// registers; the 16 AVX2 registers hold 4 vectors for 3 pixels (12 accumulators).
constexpr int kPackedVectors = 4;
#if HWY_TARGET == HWY_AVX2
constexpr int kPackedPixels = 3;
#else
constexpr int kPackedPixels = 2;
#endif

// All filter blocks of P pixels. Padded filters carry zero weights and biases, so the
// padding lanes of the output come out 0 without a separate pass.
template <int P>
static HWY_INLINE void packedPixels(const float* in, size_t inStep, const PackedWeights& pw, bool relu, float* out,
                                    size_t outStep) {
    const int pf = pw.paddedFilters;
    const float* w = pw.weights.data();
    const float* b = pw.biases.data();
    int f = 0;
    for (; f + kPackedVectors * kLanes <= pf; f += kPackedVectors * kLanes)
        packedStep<kPackedVectors, P>(in, inStep, pw.activeChannels, w + f, pf, b + f, relu, out + f, outStep);
    for (; f + 2 * kLanes <= pf; f += 2 * kLanes)
        packedStep<2, P>(in, inStep, pw.activeChannels, w + f, pf, b + f, relu, out + f, outStep);
    for (; f < pf; f += kLanes) packedStep<1, P>(in, inStep, pw.activeChannels, w + f, pf, b + f, relu, out + f, outStep);
}

static void convPointwisePacked(const Blob& in, const PackedWeights& pw, bool relu, Blob& out) {
    const size_t pixels = size_t(in.rows) * in.cols;
    const size_t inStep = in.channelStep, outStep = out.channelStep;
    const float* src = in.data.data();
    float* dst = out.data.data();
    size_t i = 0;
    for (; i + kPackedPixels <= pixels; i += kPackedPixels)
        packedPixels<kPackedPixels>(src + i * inStep, inStep, pw, relu, dst + i * outStep, outStep);
    for (; i < pixels; i++) packedPixels<1>(src + i * inStep, inStep, pw, relu, dst + i * outStep, outStep);
}

// One dot product per pixel and filter: a vector sum over whole vectors, then the rest.
static void convPointwiseGeneric(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    const FloatTag d;
    const size_t pixels = size_t(in.rows) * in.cols;
    const int channels = layer.channels, filters = layer.filters;
    const float* bias = layer.biases.data.data();
    for (size_t i = 0; i < pixels; i++) {
        const float* x = in.data.data() + i * in.channelStep;
        float* o = out.data.data() + i * out.channelStep;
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
        for (int f = filters; f < out.channelStep; f++) o[f] = 0.0f;
    }
}

void convPointwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    assert(&out != &in);
    reshapeBlob(out, in.rows, in.cols, layer.filters);
    if (layer.packed.enabled)
        convPointwisePacked(in, layer.packed, relu, out);
    else
        convPointwiseGeneric(in, layer, relu, out);
}

// [SECTION] depthwise convolution

// The interior pixels of one row, c = 1 .. cols - 2: all nine taps without bounds tests.
// One vector of channels at a time across the row, so its nine weights and its bias stay
// in registers and each tap costs one load.
template <int NV>
static void depthwiseInteriorRow(const float* in, size_t rowStep, int cols, const float* w, const float* bias,
                                 bool relu, float* out) {
    const FloatTag d;
    constexpr size_t step = NV * kLanes;
    const FloatVec zero = hn::Zero(d);
    for (int j = 0; j < NV; j++) {
        const float* wj = w + j * kLanes;
        const FloatVec w0 = hn::Load(d, wj), w1 = hn::Load(d, wj + step), w2 = hn::Load(d, wj + 2 * step);
        const FloatVec w3 = hn::Load(d, wj + 3 * step), w4 = hn::Load(d, wj + 4 * step), w5 = hn::Load(d, wj + 5 * step);
        const FloatVec w6 = hn::Load(d, wj + 6 * step), w7 = hn::Load(d, wj + 7 * step), w8 = hn::Load(d, wj + 8 * step);
        const FloatVec b = hn::Load(d, bias + j * kLanes);
        const float* up = in + j * kLanes - rowStep;
        const float* mid = in + j * kLanes;
        const float* down = in + j * kLanes + rowStep;
        float* o = out + j * kLanes;
        for (int c = 1; c <= cols - 2; c++) {
            const size_t left = (c - 1) * step, center = c * step, right = (c + 1) * step;
            FloatVec acc = hn::MulAdd(hn::Load(d, up + left), w0, b);
            acc = hn::MulAdd(hn::Load(d, up + center), w1, acc);
            acc = hn::MulAdd(hn::Load(d, up + right), w2, acc);
            acc = hn::MulAdd(hn::Load(d, mid + left), w3, acc);
            acc = hn::MulAdd(hn::Load(d, mid + center), w4, acc);
            acc = hn::MulAdd(hn::Load(d, mid + right), w5, acc);
            acc = hn::MulAdd(hn::Load(d, down + left), w6, acc);
            acc = hn::MulAdd(hn::Load(d, down + center), w7, acc);
            acc = hn::MulAdd(hn::Load(d, down + right), w8, acc);
            hn::Store(relu ? hn::Max(acc, zero) : acc, d, o + center);
        }
    }
}

// Any pixel, taps outside the map skipped; also the interior path for other widths.
static void depthwisePixel(const Blob& in, const float* w, const float* bias, bool relu, int r, int c, float* out) {
    const FloatTag d;
    const int step = in.channelStep;
    const FloatVec zero = hn::Zero(d);
    for (int j = 0; j < step; j += kLanes) {
        FloatVec acc = hn::Load(d, bias + j);
        for (int dy = -1; dy <= 1; dy++) {
            const int y = r + dy;
            if (y < 0 || y >= in.rows) continue;
            for (int dx = -1; dx <= 1; dx++) {
                const int x = c + dx;
                if (x < 0 || x >= in.cols) continue;
                const int t = 3 * (dy + 1) + (dx + 1);
                acc = hn::MulAdd(hn::Load(d, pixelAt(in, y, x) + j), hn::Load(d, w + t * step + j), acc);
            }
        }
        hn::Store(relu ? hn::Max(acc, zero) : acc, d, out + j);
    }
    // Padding lanes: zero weights and biases give 0 already; clear them anyway so
    // stale or non-finite input padding can never leak.
    for (int k = in.channels; k < step; k++) out[k] = 0.0f;
}

using InteriorRow = void (*)(const float*, size_t, int, const float*, const float*, bool, float*);

// The unrolled interior for this map's vector count (1, 2, 3, 4, 8 or 16 here), or null.
static InteriorRow interiorRowFor(const Blob& in) {
    switch (in.channelStep / kLanes) {
        case 1: return depthwiseInteriorRow<1>;
        case 2: return depthwiseInteriorRow<2>;
        case 3: return depthwiseInteriorRow<3>;
        case 4: return depthwiseInteriorRow<4>;
        case 8: return depthwiseInteriorRow<8>;
        case 16: return depthwiseInteriorRow<16>;
        default: return nullptr;
    }
}

// Output row r of the depthwise convolution.
static void depthwiseRow(const Blob& in, const ConvLayer& layer, bool relu, InteriorRow interior, int r, float* out) {
    const float* w = layer.weights.data.data();  // tap t's weights at t * channelStep
    const float* bias = layer.biases.data.data();
    const size_t step = in.channelStep;
    if (interior && r >= 1 && r <= in.rows - 2 && in.cols >= 3) {
        depthwisePixel(in, w, bias, relu, r, 0, out);
        interior(pixelAt(in, r, 0), size_t(in.cols) * step, in.cols, w, bias, relu, out);
        depthwisePixel(in, w, bias, relu, r, in.cols - 1, out + (in.cols - 1) * step);
        if (in.channels != in.channelStep)
            for (int c = 1; c <= in.cols - 2; c++)
                for (int k = in.channels; k < in.channelStep; k++) out[c * step + k] = 0.0f;
    } else {
        for (int c = 0; c < in.cols; c++) depthwisePixel(in, w, bias, relu, r, c, out + c * step);
    }
}

void convDepthwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out) {
    assert(&out != &in);
    reshapeBlob(out, in.rows, in.cols, in.channels);
    const InteriorRow interior = interiorRowFor(in);
    for (int r = 0; r < in.rows; r++) depthwiseRow(in, layer, relu, interior, r, pixelAt(out, r, 0));
}

// [SECTION] pooling and upsampling

// One output row of 2x2 pooling from two input rows of `cols` pixels. The maximum runs
// over all lanes: padding lanes are 0 in, so 0 out.
static void poolRowPair(const float* top, const float* bottom, int cols, int step, float* out) {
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
void maxPool2x2(const Blob& in, Blob& out) {
    assert(&out != &in);
    reshapeBlob(out, in.rows / 2, in.cols / 2, in.channels);
    for (int r = 0; r < out.rows; r++)
        poolRowPair(pixelAt(in, 2 * r, 0), pixelAt(in, 2 * r + 1, 0), in.cols, in.channelStep, pixelAt(out, r, 0));
}

void convDepthwisePool(const Blob& in, const ConvLayer& layer, bool relu, Blob& rowPair, Blob& out) {
    assert(&out != &in && &rowPair != &in && &rowPair != &out);
    reshapeBlob(rowPair, 2, in.cols, in.channels);
    reshapeBlob(out, in.rows / 2, in.cols / 2, in.channels);
    const InteriorRow interior = interiorRowFor(in);
    float* top = pixelAt(rowPair, 0, 0);
    float* bottom = pixelAt(rowPair, 1, 0);
    for (int r = 0; r < out.rows; r++) {
        depthwiseRow(in, layer, relu, interior, 2 * r, top);
        depthwiseRow(in, layer, relu, interior, 2 * r + 1, bottom);
        poolRowPair(top, bottom, in.cols, in.channelStep, pixelAt(out, r, 0));
    }
}

void upsampleAdd(const Blob& coarse, const Blob& fine, Blob& out) {
    assert(&out != &coarse);
    const FloatTag d;
    if (&out != &fine) {
        reshapeBlob(out, fine.rows, fine.cols, fine.channels);
    }
    const int channels = coarse.channels;
    const bool whole = channels % kLanes == 0;
    for (int r = 0; r < fine.rows; r++) {
        for (int c = 0; c < fine.cols; c++) {
            const float* a = pixelAt(fine, r, c);
            const float* b = pixelAt(coarse, r / 2, c / 2);
            float* o = pixelAt(out, r, c);
            if (whole) {
                for (int k = 0; k < channels; k += kLanes)
                    hn::Store(hn::Add(hn::Load(d, a + k), hn::Load(d, b + k)), d, o + k);
            } else {
                for (int k = 0; k < channels; k++) o[k] = a[k] + b[k];
            }
        }
    }
}
