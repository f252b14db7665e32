// effects/blur: the blurred ellipse. The work area is the box's pixel span
// widened by a margin of 3r + u and cut at the picture's edge; it is shrunk to
// a grid of u x u cell means, blurred by three box passes down and three across
// (close to a Gaussian), and each ellipse pixel is blended towards the grid
// read back bilinearly. Only the pixel span changes.
#include "effects/blur.h"

#include <algorithm>
#include <cassert>
#include <cmath>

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

static GridTap gridTap(int32_t pixel, int32_t origin, int32_t u, int32_t cells) {
    const double p = std::clamp((pixel - origin + 0.5) / u - 0.5, 0.0, double(cells - 1));
    GridTap t;
    t.i0 = std::min(int32_t(p), std::max(0, cells - 2));
    if (cells >= 2) {
        t.i1 = t.i0 + 1;
        t.f = int32_t((p - t.i0) * 256);
    } else {
        t.i1 = t.i0;
    }
    return t;
}

// The channel counts are template arguments (CC changed bytes of PX-byte
// pixels: 1 of 1, 2 of 2, 3 of 4) so that the per-channel loops unroll.

// Rounded means of the area's cells, per changed channel; cells on the right
// and bottom edges cover only the pixels that exist. Each band of u rows is first
// added down into one sum per byte of a row (a plain loop the compiler widens),
// then across each cell.
template <int CC, int PX>
static void shrinkArea(const PixelView& view, const BlurArea& a, uint8_t* grid, int32_t* columns) {
    const size_t rowBytes = size_t(a.x1 - a.x0) * PX;
    for (int32_t gy = 0; gy < a.gh; ++gy) {
        const int32_t top = a.y0 + gy * a.u, bottom = std::min(top + a.u, a.y1);
        std::fill(columns, columns + rowBytes, 0);
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* p = view.data + size_t(y) * view.stride + size_t(a.x0) * PX;
            for (size_t i = 0; i < rowBytes; ++i) columns[i] += p[i];
        }
        uint8_t* out = grid + size_t(gy) * a.gw * CC;
        for (int32_t gx = 0; gx < a.gw; ++gx) {
            const int32_t left = gx * a.u, n = std::min(a.u, a.x1 - a.x0 - left);
            const int32_t* c = columns + size_t(left) * PX;
            int32_t cell[CC] = {};
            for (int32_t i = 0; i < n; ++i, c += PX)
                for (int k = 0; k < CC; ++k) cell[k] += c[k];
            const int32_t count = n * (bottom - top);
            for (int k = 0; k < CC; ++k) out[gx * CC + k] = uint8_t((cell[k] + count / 2) / count);
        }
    }
}

// Blends every ellipse pixel of the span towards the blurred grid, read bilinearly.
// The four-tap read is split: each row first mixes its two grid rows into column
// values scaled by 256 (between), then each pixel mixes two of those; the sums are
// the same integers as the four products.
template <int CC, int PX>
static void composite(const PixelView& view, const PixelSpan& span, const Ellipse& e, const BlurArea& a,
                      const uint8_t* grid, int32_t* taps, int32_t* between, int32_t* weights) {
    // Column taps are the same on every row: the first cell's offset, the second's,
    // and the second's share.
    for (int32_t x = span.c0; x < span.c1; ++x) {
        const GridTap t = gridTap(x, a.x0, a.u, a.gw);
        int32_t* tap = taps + size_t(x - span.c0) * 3;
        tap[0] = t.i0 * CC;
        tap[1] = t.i1 * CC;
        tap[2] = t.f;
    }
    const size_t gridRow = size_t(a.gw) * CC;
    for (int32_t y = span.r0; y < span.r1; ++y) {
        const EllipseRow row = ellipseRow(e, y);
        if (!row.touched) continue;
        const int32_t first = std::max(row.first, span.c0), last = std::min(row.last, span.c1 - 1);
        const GridTap ty = gridTap(y, a.y0, a.u, a.gh);
        const uint8_t* top = grid + ty.i0 * gridRow;
        const uint8_t* bottom = grid + ty.i1 * gridRow;
        for (size_t i = 0; i < gridRow; ++i) between[i] = top[i] * (256 - ty.f) + bottom[i] * ty.f;
        uint8_t* pixels = view.data + size_t(y) * view.stride;
        // The grid's value under column x.
        auto target = [&](int32_t x, int32_t k) {
            const int32_t* tap = taps + size_t(x - span.c0) * 3;
            return (between[tap[0] + k] * (256 - tap[2]) + between[tap[1] + k] * tap[2] + 32768) >> 16;
        };
        auto blendRim = [&](int32_t from, int32_t to) {
            if (from > to) return;
            ellipseWeightsOnRow(e, row, from, to, weights);
            for (int32_t x = from; x <= to; ++x) {
                const int32_t w = weights[x - from];
                if (w == 0) continue;
                uint8_t* p = pixels + size_t(x) * PX;
                for (int k = 0; k < CC; ++k) p[k] = blendByte(p[k], target(x, k), w);
            }
        };
        // Inside the inner ellipse the weight is 256, and a full blend is the target itself.
        const int32_t innerFirst = std::max(row.innerFirst, first), innerLast = std::min(row.innerLast, last);
        if (innerFirst > innerLast) {
            blendRim(first, last);
            continue;
        }
        blendRim(first, innerFirst - 1);
        for (int32_t x = innerFirst; x <= innerLast; ++x) {
            uint8_t* p = pixels + size_t(x) * PX;
            for (int k = 0; k < CC; ++k) p[k] = uint8_t(target(x, k));
        }
        blendRim(innerLast + 1, last);
    }
}

template <int CC, int PX>
static void blurArea(const PixelView& view, const PixelSpan& span, const Ellipse& e, const BlurArea& a,
                     int32_t radius, EffectScratch& scratch) {
    const size_t gridBytes = size_t(a.gw) * a.gh * CC;
    if (scratch.grid.size() < gridBytes) scratch.grid.resize(gridBytes);
    if (scratch.spare.size() < gridBytes) scratch.spare.resize(gridBytes);
    // The sums serve the shrink (a sum per byte of a row) and the box passes first,
    // then hold the column taps, one row of the grid's mixed rows and a row's rim weights.
    const size_t rowBytes = size_t(a.x1 - a.x0) * PX, cells = size_t(a.gw) * CC;
    const size_t columns = size_t(span.c1 - span.c0), taps = columns * 3;
    const size_t sumsNeeded = std::max({rowBytes, cells, taps + cells + columns});
    if (scratch.sums.size() < sumsNeeded) scratch.sums.resize(sumsNeeded);
    uint8_t* grid = scratch.grid.data();
    uint8_t* spare = scratch.spare.data();
    int32_t* sums = scratch.sums.data();

    shrinkArea<CC, PX>(view, a, grid, sums);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurColumns(grid, spare, a.gw, a.gh, CC, radius, sums);
        std::swap(grid, spare);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(grid, spare, a.gw, a.gh, CC, radius, sums);
        std::swap(grid, spare);
    }
    // Six passes: the result is back in scratch.grid.
    composite<CC, PX>(view, span, e, a, grid, sums, sums + taps, sums + taps + cells);
}

void blurEllipse(const PixelView& view, const Box& box, int32_t strength, EffectScratch& scratch) {
    assert(isEffectBoxClamped(box, view.width, view.height) && strength >= 1);
    PixelSpan span;
    Ellipse e;
    if (!ellipseTarget(view, box, strength, span, e)) return;
    const int32_t ch = view.channels, r = strength;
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
    if (ch == 1) {
        blurArea<1, 1>(view, span, e, a, radius, scratch);
    } else if (ch == 2) {
        blurArea<2, 2>(view, span, e, a, radius, scratch);
    } else {
        blurArea<3, 4>(view, span, e, a, radius, scratch);
    }
}
