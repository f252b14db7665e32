// detect/picture_scale: block-mean shrinking of 8-bit planes and of 10-bit planes
// into 8-bit ones (small factors unrolled, the rest with 64-bit sums), and bilinear
// resizing after it.
#include "detect/picture_scale.h"

#include <algorithm>
#include <cmath>

#include "base/vector_clones.h"

// One output row for a factor and sample size known when compiling: 32-bit sums
// and a division by a constant, the same rounded means as the general loop.
template <int K, int B>
static void shrinkRow(const uint8_t* top, int32_t stride, int32_t ow, uint8_t* out) {
    constexpr uint32_t area = K * K, half = area / 2;
    for (int32_t ox = 0; ox < ow; ox++) {
        const uint8_t* block = top + size_t(ox) * K * B;
        for (int c = 0; c < B; c++) {
            uint32_t sum = 0;
            for (int dy = 0; dy < K; dy++)
                for (int dx = 0; dx < K; dx++) sum += block[size_t(dy) * size_t(stride) + size_t(dx * B + c)];
            out[size_t(ox) * B + size_t(c)] = uint8_t((sum + half) / area);
        }
    }
}

using ShrinkRow = void (*)(const uint8_t*, int32_t, int32_t, uint8_t*);

template <int B>
static ShrinkRow shrinkRowOf(int32_t k) {
    switch (k) {
    case 2: return shrinkRow<2, B>;
    case 3: return shrinkRow<3, B>;
    case 4: return shrinkRow<4, B>;
    case 5: return shrinkRow<5, B>;
    case 6: return shrinkRow<6, B>;
    case 7: return shrinkRow<7, B>;
    case 8: return shrinkRow<8, B>;
    default: return nullptr;
    }
}

BytePlane boxShrink(const BytePlane& plane, int32_t factor, std::vector<uint8_t>& out) {
    const int32_t k = std::max(factor, 1), b = plane.bytes;
    const int32_t ow = plane.width / k, oh = plane.height / k, rowBytes = ow * b;
    out.resize(size_t(rowBytes) * size_t(std::max(oh, 0)));
    // The factors a video frame or a photo meets on its way to the detector.
    const ShrinkRow fast = b == 1 ? shrinkRowOf<1>(k) : b == 2 ? shrinkRowOf<2>(k) : b == 4 ? shrinkRowOf<4>(k) : nullptr;
    if (fast) {
        for (int32_t oy = 0; oy < oh; oy++)
            fast(plane.data + size_t(oy) * size_t(k) * size_t(plane.stride), plane.stride, ow,
                 out.data() + size_t(oy) * size_t(rowBytes));
        return BytePlane{out.data(), ow, oh, rowBytes, b};
    }
    // 64-bit sums: a block of 255s overflows 32 bits once the factor passes 4104.
    thread_local std::vector<uint64_t> sums;
    if (sums.size() < size_t(std::max(rowBytes, 0))) sums.resize(size_t(rowBytes));
    const uint64_t area = uint64_t(k) * uint64_t(k), half = area / 2;
    for (int32_t oy = 0; oy < oh; oy++) {
        std::fill(sums.begin(), sums.begin() + rowBytes, 0);
        for (int32_t dy = 0; dy < k; dy++) {
            const uint8_t* p = plane.data + size_t(oy * k + dy) * size_t(plane.stride);
            uint64_t* s = sums.data();
            for (int32_t ox = 0; ox < ow; ox++, s += b)
                for (int32_t dx = 0; dx < k; dx++, p += b)
                    for (int32_t c = 0; c < b; c++) s[c] += p[c];
        }
        uint8_t* o = out.data() + size_t(oy) * size_t(rowBytes);
        for (int32_t i = 0; i < rowBytes; i++) o[i] = uint8_t((sums[size_t(i)] + half) / area);
    }
    return BytePlane{out.data(), ow, oh, rowBytes, b};
}

// Kept in 16 bits (the sum wraps only for the two codes above 65533), so the loops
// below run in 16-bit lanes; the signed minimum is one instruction even in SSE2.
static inline uint16_t narrowed(uint16_t v) {
    const int16_t rounded = int16_t(uint16_t(v + 2u) >> 2);
    return uint16_t(std::min(rounded, int16_t(255)));
}

// One output row of a 10-bit plane, as shrinkRow: the K rows' narrowed samples summed
// column by column first (16-bit lanes), then each block's K columns.
template <int K>
[[gnu::always_inline]] static inline void shrinkNarrowedRow(const uint8_t* top, int32_t stride, int32_t ow,
                                                             uint8_t* out, uint16_t* __restrict columns) {
    constexpr uint32_t area = K * K, half = area / 2;
    const size_t n = size_t(ow) * K;
    const uint16_t* __restrict first = reinterpret_cast<const uint16_t*>(top);
    for (size_t x = 0; x < n; x++) columns[x] = narrowed(first[x]);
    for (int dy = 1; dy < K; dy++) {
        const uint16_t* __restrict row = reinterpret_cast<const uint16_t*>(top + size_t(dy) * size_t(stride));
        for (size_t x = 0; x < n; x++) columns[x] = uint16_t(columns[x] + narrowed(row[x]));
    }
    if constexpr (K == 1) {
        for (int32_t ox = 0; ox < ow; ox++) out[ox] = uint8_t(columns[ox]);
    } else {
        for (int32_t ox = 0; ox < ow; ox++) {
            uint32_t sum = 0;
            for (int dx = 0; dx < K; dx++) sum += columns[size_t(ox) * K + size_t(dx)];
            out[ox] = uint8_t((sum + half) / area);
        }
    }
}

// The rows of a whole factor with a fast row, each compiled into every clone.
VECTOR_CLONES static void shrinkNarrowedRows(const uint8_t* bytes, int32_t strideBytes, int32_t k, int32_t ow,
                                             int32_t oh, uint8_t* out, uint16_t* columns) {
    for (int32_t oy = 0; oy < oh; oy++) {
        const uint8_t* top = bytes + size_t(oy) * size_t(k) * size_t(strideBytes);
        uint8_t* o = out + size_t(oy) * size_t(ow);
        switch (k) {
        case 1: shrinkNarrowedRow<1>(top, strideBytes, ow, o, columns); break;
        case 2: shrinkNarrowedRow<2>(top, strideBytes, ow, o, columns); break;
        case 3: shrinkNarrowedRow<3>(top, strideBytes, ow, o, columns); break;
        case 4: shrinkNarrowedRow<4>(top, strideBytes, ow, o, columns); break;
        default: shrinkNarrowedRow<6>(top, strideBytes, ow, o, columns); break;
        }
    }
}

BytePlane boxShrinkNarrowed(const uint16_t* data, int32_t width, int32_t height, int32_t strideBytes, int32_t factor,
                            std::vector<uint8_t>& out) {
    const int32_t k = std::max(factor, 1);
    const int32_t ow = width / k, oh = height / k;
    out.resize(size_t(std::max(ow, 0)) * size_t(std::max(oh, 0)));
    const bool fast = k <= 4 || k == 6;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    thread_local std::vector<uint16_t> columns;
    thread_local std::vector<uint64_t> sums;
    if (fast && columns.size() < size_t(std::max(ow, 0)) * size_t(k)) columns.resize(size_t(ow) * size_t(k));
    if (!fast && sums.size() < size_t(std::max(ow, 0))) sums.resize(size_t(ow));
    const uint64_t area = uint64_t(k) * uint64_t(k), half = area / 2;
    if (fast) {
        shrinkNarrowedRows(bytes, strideBytes, k, ow, oh, out.data(), columns.data());
        return BytePlane{out.data(), ow, oh, ow, 1};
    }
    for (int32_t oy = 0; oy < oh; oy++) {
        const uint8_t* top = bytes + size_t(oy) * size_t(k) * size_t(strideBytes);
        uint8_t* o = out.data() + size_t(oy) * size_t(ow);
        std::fill(sums.begin(), sums.begin() + ow, 0);
        for (int32_t dy = 0; dy < k; dy++) {
            const uint16_t* p = reinterpret_cast<const uint16_t*>(top + size_t(dy) * size_t(strideBytes));
            for (int32_t ox = 0; ox < ow; ox++)
                for (int32_t dx = 0; dx < k; dx++) sums[size_t(ox)] += narrowed(*p++);
        }
        for (int32_t i = 0; i < ow; i++) o[i] = uint8_t((sums[size_t(i)] + half) / area);
    }
    return BytePlane{out.data(), ow, oh, ow, 1};
}

// Where output index i of n samples a source of n' = size pixels, spread by scale.
struct Tap {
    int32_t i0 = 0, i1 = 0;
    float f = 0;
};

static Tap tapAt(int32_t i, float scale, int32_t k, int32_t size) {
    float p = (float(i) + 0.5f) * scale / float(std::max(k, 1)) - 0.5f;
    p = std::clamp(p, 0.0f, float(size - 1));
    Tap t;
    t.i0 = int32_t(std::floor(p));
    t.i1 = std::min(t.i0 + 1, size - 1);
    t.f = p - float(t.i0);
    return t;
}

void resizeToBgr(const RgbImage& photo, int32_t targetWidth, int32_t targetHeight, std::vector<uint8_t>& out) {
    const int32_t W = photo.width, H = photo.height, tw = targetWidth, th = targetHeight;
    out.resize(size_t(std::max(tw, 0)) * size_t(std::max(th, 0)) * 3);
    if (W <= 0 || H <= 0 || tw <= 0 || th <= 0 || photo.pixels.size() / 4 < size_t(W) * size_t(H)) {
        std::fill(out.begin(), out.end(), 0);
        return;
    }
    const uint8_t* src = photo.pixels.data();
    if (tw == W && th == H) {
        for (size_t i = 0, n = size_t(W) * size_t(H); i < n; i++) {
            out[3 * i] = src[4 * i + 2];
            out[3 * i + 1] = src[4 * i + 1];
            out[3 * i + 2] = src[4 * i];
        }
        return;
    }
    const float sy = float(H) / float(th), sx = float(W) / float(tw);
    const int32_t k = std::min({int32_t(std::min(sx, sy)), W, H});
    BytePlane plane{src, W, H, W * 4, 4};
    std::vector<uint8_t> shrunk;
    if (k >= 2) plane = boxShrink(plane, k, shrunk);

    std::vector<Tap> columns(size_t(tw), Tap{});
    for (int32_t c = 0; c < tw; c++) columns[size_t(c)] = tapAt(c, sx, k, plane.width);
    for (int32_t r = 0; r < th; r++) {
        const Tap y = tapAt(r, sy, k, plane.height);
        const uint8_t* row0 = plane.data + size_t(y.i0) * size_t(plane.stride);
        const uint8_t* row1 = plane.data + size_t(y.i1) * size_t(plane.stride);
        uint8_t* o = out.data() + size_t(r) * size_t(tw) * 3;
        for (int32_t c = 0; c < tw; c++, o += 3) {
            const Tap& x = columns[size_t(c)];
            for (int32_t ch = 0; ch < 3; ch++) {
                const int32_t s = 2 - ch;  // blue, green, red from red, green, blue
                const float p00 = row0[4 * x.i0 + s], p10 = row0[4 * x.i1 + s];
                const float p01 = row1[4 * x.i0 + s], p11 = row1[4 * x.i1 + s];
                const float top = p00 + (p10 - p00) * x.f;
                const float bottom = p01 + (p11 - p01) * x.f;
                o[ch] = uint8_t(int32_t(top + (bottom - top) * y.f + 0.5f));
            }
        }
    }
}
