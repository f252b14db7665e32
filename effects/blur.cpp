// effects/blur: the blurred ellipse. The work area is the box's pixel span
// widened by a margin of 3r + u and cut at the picture's edge; it is shrunk to
// a grid of u x u cell means, blurred by three box passes down and three across
// (close to a Gaussian), and each ellipse pixel is blended towards the grid
// read back bilinearly. Only the pixel span changes. The work is compiled for
// each vector width (base/vector_clones.h) and gives the same bytes on each.
#include "effects/blur.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "base/vector_clones.h"
#include "effects/box_blur.h"
#include "effects/ellipse.h"

// The work area in pixels (x0..x1, y0..y1) and its grid of gw x gh cells of u pixels.
struct BlurArea {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t u = 1, gw = 0, gh = 0;
};

// Where a pixel falls on one axis of the grid: the first cell and the 0..256 share of the next.
struct GridTap {
    int32_t i0 = 0, i1 = 0, f = 0;
};

// The grid position is p = (pixel - origin + 0.5) / u - 0.5 cells, clamped to the
// grid; in whole numbers p = n / 2u, which gives the integer part and the share
// exactly (the doubles of the formula give the same: where the share is a whole
// 256th, p is a short binary fraction that every step holds exactly).
static GridTap gridTap(int32_t pixel, int32_t origin, int32_t u, int32_t cells) {
    GridTap t;
    if (cells < 2) return t;
    const int32_t n = 2 * (pixel - origin) + 1 - u, twoU = 2 * u;
    if (n <= 0) {
        t.i1 = 1;
    } else if (n >= twoU * (cells - 1)) {
        t.i0 = cells - 2;
        t.i1 = cells - 1;
        t.f = 256;
    } else {
        t.i0 = n / twoU;
        t.i1 = t.i0 + 1;
        t.f = (n - twoU * t.i0) * 256 / twoU;
    }
    return t;
}

// The channel counts are template arguments (CC changed bytes of PX-byte
// pixels: 1 of 1, 2 of 2, 3 of 4) so that the per-channel loops unroll.

// The sums of count values down `rows` rows, a chunk of the row at a time: a chunk's
// sums stay in registers while the rows are added and are stored once. S is 16 bits
// where the rows cannot overflow it, twice as many lanes a vector.
template <typename T, typename S>
[[gnu::always_inline]] static inline void addDown(const uint8_t* first, size_t stride, int32_t rows, size_t count,
                                                  int32_t* columns) {
    constexpr size_t kChunk = 64;
    size_t i0 = 0;
    for (; i0 + kChunk <= count; i0 += kChunk) {
        S sums[kChunk] = {};
        for (int32_t y = 0; y < rows; ++y) {
            const T* p = reinterpret_cast<const T*>(first + size_t(y) * stride) + i0;
            for (size_t i = 0; i < kChunk; ++i) sums[i] = S(sums[i] + p[i]);
        }
        for (size_t i = 0; i < kChunk; ++i) columns[i0 + i] = int32_t(sums[i]);
    }
    std::fill(columns + i0, columns + count, 0);
    for (int32_t y = 0; y < rows; ++y) {
        const T* p = reinterpret_cast<const T*>(first + size_t(y) * stride);
        for (size_t i = i0; i < count; ++i) columns[i] += p[i];
    }
}

// Rounded means of the area's cells, per changed channel; cells on the right
// and bottom edges cover only the pixels that exist. Each band of u rows is first
// added down into one sum per byte of a row, then across each cell.
template <typename T, int CC, int PX>
[[gnu::always_inline]] static inline bool shrinkArea(const PixelView& view, const BlurArea& a, T* grid,
                                                     int32_t* columns, const std::atomic<bool>* stop) {
    const size_t rowBytes = size_t(a.x1 - a.x0) * PX;
    const int64_t largest = sizeof(T) == 1 ? 255 : (int64_t(1) << view.bits) - 1;
    const bool narrow = a.u * largest <= 0xffff;
    for (int32_t gy = 0; gy < a.gh; ++gy) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        const int32_t top = a.y0 + gy * a.u, bottom = std::min(top + a.u, a.y1);
        const uint8_t* first = view.data + size_t(top) * view.stride + size_t(a.x0) * PX * sizeof(T);
        if (narrow) addDown<T, uint16_t>(first, size_t(view.stride), bottom - top, rowBytes, columns);
        else addDown<T, int32_t>(first, size_t(view.stride), bottom - top, rowBytes, columns);
        T* out = grid + size_t(gy) * a.gw * CC;
        for (int32_t gx = 0; gx < a.gw; ++gx) {
            const int32_t left = gx * a.u, n = std::min(a.u, a.x1 - a.x0 - left);
            const int32_t* c = columns + size_t(left) * PX;
            int32_t cell[CC] = {};
            for (int32_t i = 0; i < n; ++i, c += PX)
                for (int k = 0; k < CC; ++k) cell[k] += c[k];
            const int32_t count = n * (bottom - top);
            for (int k = 0; k < CC; ++k) out[gx * CC + k] = T((cell[k] + count / 2) / count);
        }
    }
    return true;
}

// One row of the ellipse: each sample blended by its pixel's weight towards the
// grid's value under it, mixed from the two grid rows around the pixel row. The
// pointers are marked unshared, as bytes could otherwise alias anything and keep
// the loop from running as vectors.
template <typename T, int CC, int PX, typename M, typename Wide>
[[gnu::always_inline]] static inline void blendRow(T* __restrict pixels, const M* __restrict top,
                                                   const M* __restrict bottom, Wide wTop, Wide wBottom,
                                                   const int32_t* __restrict weights, int32_t count) {
    for (int32_t x = 0; x < count; ++x)
        for (int k = 0; k < CC; ++k) {
            const int32_t target = int32_t((top[x * CC + k] * wTop + bottom[x * CC + k] * wBottom + 32768) >> 16);
            pixels[x * PX + k] = blendSample(pixels[x * PX + k], target, weights[x]);
        }
}

// Blends every ellipse pixel of the span towards the blurred grid, read bilinearly.
// The four-tap read is split: each grid row the span needs is first read across at
// every column of the span into values scaled by 256 (mixed), then each pixel row
// mixes two of those rows; the sums are the same integers as the four products,
// and the per-pixel step is a plain loop the compiler widens.
// M holds a grid value times 256: 16 bits for byte samples, 32 for deeper ones.
template <typename T, int CC, int PX, typename M>
[[gnu::always_inline]] static inline void composite(const PixelView& view, const PixelSpan& span, const Ellipse& e,
                                                    const BlurArea& a, const T* grid, int32_t* weights, M* mixed,
                                                    const std::atomic<bool>* stop) {
    const size_t rowValues = size_t(span.c1 - span.c0) * CC;
    const int32_t firstRow = gridTap(span.r0, a.y0, a.u, a.gh).i0;
    const int32_t lastRow = gridTap(span.r1 - 1, a.y0, a.u, a.gh).i1;
    for (int32_t x = span.c0; x < span.c1; ++x) {
        const GridTap t = gridTap(x, a.x0, a.u, a.gw);
        for (int32_t g = firstRow; g <= lastRow; ++g) {
            const T* cells = grid + size_t(g) * a.gw * CC;
            M* m = mixed + size_t(g - firstRow) * rowValues + size_t(x - span.c0) * CC;
            for (int k = 0; k < CC; ++k) m[k] = M(cells[t.i0 * CC + k] * (256 - t.f) + cells[t.i1 * CC + k] * t.f);
        }
    }
    // Rows y and 2cy - 1 - y lie as far from the centre: where 2cy is whole (every
    // frame's boxes, widened to even pixels), their weights are the same numbers and
    // are worked out once, for the upper row of the two.
    const bool mirrored = mirrorsPixels(e.cy);
    const int32_t twiceCy = mirrored ? int32_t(2 * e.cy) : 0;
    // Blends row y with the row's weights (first..last) already in weights.
    // Inlined, so that it is compiled for the vector width of the clone calling it.
    auto blendPixelRow = [&](int32_t y, int32_t first, int32_t last) __attribute__((always_inline)) {
        const GridTap ty = gridTap(y, a.y0, a.u, a.gh);
        const M* top = mixed + size_t(ty.i0 - firstRow) * rowValues;
        const M* bottom = mixed + size_t(ty.i1 - firstRow) * rowValues;
        using Wide = std::conditional_t<sizeof(M) == 2, uint32_t, uint64_t>;
        T* pixels = reinterpret_cast<T*>(view.data + size_t(y) * view.stride) + size_t(span.c0) * PX;
        const size_t at = size_t(first - span.c0);
        blendRow<T, CC, PX>(pixels + at * PX, top + at * CC, bottom + at * CC, Wide(256 - ty.f), Wide(ty.f), weights,
                            last - first + 1);
    };
    for (int32_t y = span.r0; y < span.r1; ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        const int32_t mirror = mirrored ? twiceCy - 1 - y : y;
        if (mirror < y && mirror >= span.r0) continue;  // blended with its mirror
        const EllipseRow row = ellipseRow(e, y);
        if (!row.touched) continue;
        const int32_t first = std::max(row.first, span.c0), last = std::min(row.last, span.c1 - 1);
        // One blend over the whole row: a full blend (weight 256, the inner ellipse) is
        // the target itself and a weight of 0 leaves the sample as it is, so the blend
        // is one long loop with no branch.
        ellipseWeightsOnRow(e, row, first, last, weights);
        blendPixelRow(y, first, last);
        if (mirror > y && mirror < span.r1) blendPixelRow(mirror, first, last);
    }
}

template <typename T, int CC, int PX>
[[gnu::always_inline]] static inline void blurArea(const PixelView& view, const PixelSpan& span, const Ellipse& e,
                                                   const BlurArea& a, int32_t radius, EffectScratch& scratch,
                                                   const std::atomic<bool>* stop) {
    const size_t gridBytes = size_t(a.gw) * a.gh * CC * sizeof(T);
    if (scratch.grid.size() < gridBytes) scratch.grid.resize(gridBytes);
    if (scratch.spare.size() < gridBytes) scratch.spare.resize(gridBytes);
    // The sums serve the shrink (a sum per byte of a row) and the box passes first,
    // then a row's rim weights.
    const size_t rowBytes = size_t(a.x1 - a.x0) * PX, cells = size_t(a.gw) * CC;
    const size_t columns = size_t(span.c1 - span.c0);
    const size_t sumsNeeded = std::max({rowBytes, cells, columns});
    if (scratch.sums.size() < sumsNeeded) scratch.sums.resize(sumsNeeded);
    // The grid rows the composite reads: the row passes need no others.
    const int32_t firstRow = gridTap(span.r0, a.y0, a.u, a.gh).i0;
    const int32_t gridRows = gridTap(span.r1 - 1, a.y0, a.u, a.gh).i1 - firstRow + 1;
    const size_t mixedNeeded = size_t(gridRows) * columns * CC;
    auto& mixed = [&]() -> auto& {
        if constexpr (sizeof(T) == 1) return scratch.mixed;
        else return scratch.mixedDeep;
    }();
    if (mixed.size() < mixedNeeded) mixed.resize(mixedNeeded);
    // The grids are byte buffers, suitably aligned for any sample by the allocator.
    T* grid = reinterpret_cast<T*>(scratch.grid.data());
    T* spare = reinterpret_cast<T*>(scratch.spare.data());
    int32_t* sums = scratch.sums.data();

    if (!shrinkArea<T, CC, PX>(view, a, grid, sums, stop)) return;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurColumns(grid, spare, a.gw, a.gh, CC, radius, sums);
        std::swap(grid, spare);
    }
    const size_t skipped = size_t(firstRow) * a.gw * CC;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(grid + skipped, spare + skipped, a.gw, gridRows, CC, radius, sums);
        std::swap(grid, spare);
    }
    // Six passes: the result is back in scratch.grid.
    composite<T, CC, PX>(view, span, e, a, grid, sums, mixed.data(), stop);
}

// Every sample size and channel count, compiled for each vector width.
VECTOR_CLONES static void blurAreaOfView(const PixelView& view, const PixelSpan& span, const Ellipse& e,
                                         const BlurArea& a, int32_t radius, EffectScratch& scratch,
                                         const std::atomic<bool>* stop) {
    const int32_t ch = view.channels;
    if (view.bits > 8) {
        if (ch == 1) blurArea<uint16_t, 1, 1>(view, span, e, a, radius, scratch, stop);
        else if (ch == 2) blurArea<uint16_t, 2, 2>(view, span, e, a, radius, scratch, stop);
        else blurArea<uint16_t, 3, 4>(view, span, e, a, radius, scratch, stop);
    } else if (ch == 1) {
        blurArea<uint8_t, 1, 1>(view, span, e, a, radius, scratch, stop);
    } else if (ch == 2) {
        blurArea<uint8_t, 2, 2>(view, span, e, a, radius, scratch, stop);
    } else {
        blurArea<uint8_t, 3, 4>(view, span, e, a, radius, scratch, stop);
    }
}

void blurEllipse(const PixelView& view, const Box& box, int32_t strength, EffectScratch& scratch,
                 const std::atomic<bool>* stop) {
    assert(isEffectBoxClamped(box, view.width, view.height) && strength >= 1);
    PixelSpan span;
    Ellipse e;
    if (!ellipseTarget(view, box, strength, span, e)) return;
    const int32_t r = strength;
    BlurArea a;
    a.u = std::max(1, r / 4);
    const int32_t radius = std::max(1, int32_t(std::lround(double(r) / a.u)));
    const int32_t margin = 3 * r + a.u;
    a.x0 = std::max(0, span.c0 - margin);
    a.y0 = std::max(0, span.r0 - margin);
    a.x1 = int32_t(std::min<int64_t>(int64_t(span.c1) + margin, view.width));
    a.y1 = int32_t(std::min<int64_t>(int64_t(span.r1) + margin, view.height));
    a.gw = (a.x1 - a.x0 + a.u - 1) / a.u;
    a.gh = (a.y1 - a.y0 + a.u - 1) / a.u;
    blurAreaOfView(view, span, e, a, radius, scratch, stop);
}
