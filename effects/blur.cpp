// effects/blur: the blurred ellipse. The work area is the box's pixel span
// widened by a margin of 3r + u and cut at the picture's edge; it is shrunk to
// a grid of u x u cell means, blurred by three box passes down and three across
// (close to a Gaussian), and each ellipse pixel is blended towards the grid
// read back bilinearly. Only the pixel span changes.
#include "effects/blur.h"

#include <algorithm>
#include <cmath>

#include "effects/box_blur.h"
#include "effects/ellipse.h"

// Means of u x u cells of the area (x0, y0, gw x gh cells), per changed channel;
// cells on the right and bottom edges cover only the pixels that exist.
static void shrinkArea(const PixelView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t u,
                       int32_t cc, int32_t gw, int32_t gh, uint8_t* grid, int32_t* sums) {
    for (int32_t gy = 0; gy < gh; ++gy) {
        const int32_t top = y0 + gy * u, bottom = std::min(top + u, y1);
        std::fill(sums, sums + size_t(gw) * cc, 0);
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* row = view.data + size_t(y) * view.stride;
            for (int32_t gx = 0; gx < gw; ++gx) {
                const int32_t left = x0 + gx * u, right = std::min(left + u, x1);
                int32_t* cell = sums + gx * cc;
                for (int32_t x = left; x < right; ++x) {
                    const uint8_t* p = row + size_t(x) * view.channels;
                    for (int32_t ch = 0; ch < cc; ++ch) cell[ch] += p[ch];
                }
            }
        }
        uint8_t* out = grid + size_t(gy) * gw * cc;
        for (int32_t gx = 0; gx < gw; ++gx) {
            const int32_t n = (std::min(x0 + gx * u + u, x1) - (x0 + gx * u)) * (bottom - top);
            for (int32_t ch = 0; ch < cc; ++ch) out[gx * cc + ch] = uint8_t((sums[gx * cc + ch] + n / 2) / n);
        }
    }
}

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

void blurEllipse(const PixelView& view, const Box& box, int32_t strength, EffectScratch& scratch) {
    const int32_t ch = view.channels;
    if (!view.data || (ch != 1 && ch != 2 && ch != 4) || strength < 1) return;
    const PixelSpan span = pixelSpan(box, view.width, view.height);
    if (span.c0 >= span.c1 || span.r0 >= span.r1) return;
    const Ellipse e = ellipseOf(box);
    if (!(e.a > 0) || !(e.b > 0)) return;

    const int32_t r = strength;
    const int32_t u = std::max(1, r / 4);
    const int32_t radius = std::max(1, int32_t(std::lround(double(r) / u)));
    const int32_t margin = 3 * r + u;
    const int32_t x0 = std::max(0, span.c0 - margin), y0 = std::max(0, span.r0 - margin);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(span.c1) + margin, view.width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(span.r1) + margin, view.height));
    const int32_t gw = (x1 - x0 + u - 1) / u, gh = (y1 - y0 + u - 1) / u;
    const int32_t cc = changedChannels(ch);

    const size_t gridBytes = size_t(gw) * gh * cc;
    if (scratch.grid.size() < gridBytes) scratch.grid.resize(gridBytes);
    if (scratch.spare.size() < gridBytes) scratch.spare.resize(gridBytes);
    if (scratch.sums.size() < size_t(gw) * cc) scratch.sums.resize(size_t(gw) * cc);
    uint8_t* grid = scratch.grid.data();
    uint8_t* spare = scratch.spare.data();
    int32_t* sums = scratch.sums.data();

    shrinkArea(view, x0, y0, x1, y1, u, cc, gw, gh, grid, sums);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurColumns(grid, spare, gw, gh, cc, radius, sums);
        std::swap(grid, spare);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(grid, spare, gw, gh, cc, radius, sums);
        std::swap(grid, spare);
    }
    // Six passes: the result is back in scratch.grid.

    const size_t gridRow = size_t(gw) * cc;
    for (int32_t y = span.r0; y < span.r1; ++y) {
        const EllipseRow row = ellipseRow(e, y);
        if (!row.touched) continue;
        const int32_t first = std::max(row.first, span.c0), last = std::min(row.last, span.c1 - 1);
        if (first > last) continue;
        const GridTap ty = gridTap(y, y0, u, gh);
        const uint8_t* top = grid + ty.i0 * gridRow;
        const uint8_t* bottom = grid + ty.i1 * gridRow;
        uint8_t* pixels = view.data + size_t(y) * view.stride;
        for (int32_t x = first; x <= last; ++x) {
            const int32_t w = ellipseWeightOnRow(e, row, x);
            if (w == 0) continue;
            const GridTap tx = gridTap(x, x0, u, gw);
            const int32_t w00 = (256 - tx.f) * (256 - ty.f), w01 = tx.f * (256 - ty.f);
            const int32_t w10 = (256 - tx.f) * ty.f, w11 = tx.f * ty.f;
            const uint8_t* g00 = top + tx.i0 * cc;
            const uint8_t* g01 = top + tx.i1 * cc;
            const uint8_t* g10 = bottom + tx.i0 * cc;
            const uint8_t* g11 = bottom + tx.i1 * cc;
            uint8_t* p = pixels + size_t(x) * ch;
            for (int32_t k = 0; k < cc; ++k) {
                const int32_t t = (g00[k] * w00 + g01[k] * w01 + g10[k] * w10 + g11[k] * w11 + 32768) >> 16;
                p[k] = blendByte(p[k], t, w);
            }
        }
    }
}
