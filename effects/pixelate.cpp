// effects/pixelate: the pixelated ellipse. Cells of s x s pixels are anchored at
// the box's floored top-left corner; each cell's part inside the pixel span
// takes the rounded mean of that part, and ellipse pixels blend towards it. A band
// of cells at a time: its means first, then each pixel row of the band in one
// blend, compiled for each vector width (base/vector_clones.h).
#include "effects/pixelate.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "base/vector_clones.h"
#include "effects/ellipse.h"

// One pixel row: each sample blended by its pixel's weight towards its target. The
// pointers are marked unshared, as bytes could otherwise alias anything and keep the
// loop from running as vectors.
template <typename T, int CC, int PX>
[[gnu::always_inline]] static inline void blendRow(T* __restrict pixels, const int32_t* __restrict targets,
                                                   const int32_t* __restrict weights, int32_t count) {
    for (int32_t x = 0; x < count; ++x)
        for (int k = 0; k < CC; ++k)
            pixels[x * PX + k] = blendSample(pixels[x * PX + k], targets[x * CC + k], weights[x]);
}

// CC changed channels of PX-channel pixels: 1 of 1, 2 of 2, 3 of 4.
template <typename T, int CC, int PX>
[[gnu::always_inline]] static inline void pixelateCells(const PixelView& view, const Box& box, int32_t cell,
                                                        const PixelSpan& span, const Ellipse& e,
                                                        const std::atomic<bool>* stop) {
    const int64_t anchorX = int64_t(std::floor(box.x1)), anchorY = int64_t(std::floor(box.y1));
    const int32_t firstRow = int32_t(span.r0 - (span.r0 - anchorY) % cell);
    const int32_t firstCol = int32_t(span.c0 - (span.c0 - anchorX) % cell);
    // Each pixel's target (its cell's mean) and weight along one row of the span.
    thread_local std::vector<int32_t> targets, weights;
    const int32_t width = span.c1 - span.c0;
    if (targets.size() < size_t(width) * CC) targets.resize(size_t(width) * CC);
    if (weights.size() < size_t(width)) weights.resize(size_t(width));

    for (int32_t top = firstRow; top < span.r1; top += cell) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        const int32_t rowA = std::max(top, span.r0), rowB = std::min(top + cell, span.r1);
        // The band's means before any of its pixels change: cells do not overlap, so
        // each mean is what it would be had the cells before it been blended first.
        for (int32_t left = firstCol; left < span.c1; left += cell) {
            const int32_t colA = std::max(left, span.c0), colB = std::min(left + cell, span.c1);
            uint64_t sum[CC] = {};
            for (int32_t y = rowA; y < rowB; ++y) {
                const T* p = reinterpret_cast<const T*>(view.data + size_t(y) * view.stride) + size_t(colA) * PX;
                for (int32_t x = colA; x < colB; ++x, p += PX)
                    for (int k = 0; k < CC; ++k) sum[k] += p[k];
            }
            const uint64_t n = uint64_t(rowB - rowA) * uint64_t(colB - colA);
            for (int k = 0; k < CC; ++k) {
                const int32_t mean = int32_t((sum[k] + n / 2) / n);
                for (int32_t x = colA; x < colB; ++x) targets[size_t(x - span.c0) * CC + size_t(k)] = mean;
            }
        }
        for (int32_t y = rowA; y < rowB; ++y) {
            const EllipseRow row = ellipseRow(e, y);
            if (!row.touched) continue;
            const int32_t first = std::max(row.first, span.c0), last = std::min(row.last, span.c1 - 1);
            // A weight of 0 leaves a sample as it is, so the whole row is one blend.
            ellipseWeightsOnRow(e, row, first, last, weights.data());
            T* pixels = reinterpret_cast<T*>(view.data + size_t(y) * view.stride) + size_t(first) * PX;
            blendRow<T, CC, PX>(pixels, targets.data() + size_t(first - span.c0) * CC, weights.data(),
                                last - first + 1);
        }
    }
}

// Every sample size and channel count, compiled for each vector width.
VECTOR_CLONES static void pixelateView(const PixelView& view, const Box& box, int32_t cell, const PixelSpan& span,
                                       const Ellipse& e, const std::atomic<bool>* stop) {
    const int32_t ch = view.channels;
    if (view.bits > 8) {
        if (ch == 1) pixelateCells<uint16_t, 1, 1>(view, box, cell, span, e, stop);
        else if (ch == 2) pixelateCells<uint16_t, 2, 2>(view, box, cell, span, e, stop);
        else pixelateCells<uint16_t, 3, 4>(view, box, cell, span, e, stop);
    } else if (ch == 1) {
        pixelateCells<uint8_t, 1, 1>(view, box, cell, span, e, stop);
    } else if (ch == 2) {
        pixelateCells<uint8_t, 2, 2>(view, box, cell, span, e, stop);
    } else {
        pixelateCells<uint8_t, 3, 4>(view, box, cell, span, e, stop);
    }
}

void pixelateEllipse(const PixelView& view, const Box& box, int32_t cell, const std::atomic<bool>* stop) {
    assert(isEffectBoxClamped(box, view.width, view.height) && cell >= 1);
    PixelSpan span;
    Ellipse e;
    if (!ellipseTarget(view, box, cell, span, e)) return;
    pixelateView(view, box, cell, span, e, stop);
}
