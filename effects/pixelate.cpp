// effects/pixelate: the pixelated ellipse. Cells of s x s pixels are anchored at
// the box's floored top-left corner; each cell's part inside the pixel span
// takes the rounded mean of that part, and ellipse pixels blend towards it.
#include "effects/pixelate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "effects/ellipse.h"

template <typename T>
static void pixelateCells(const PixelView& view, const Box& box, int32_t cell, const PixelSpan& span,
                          const Ellipse& e, const std::atomic<bool>* stop) {
    const int32_t ch = view.channels, cc = changedChannels(ch);
    const int64_t anchorX = int64_t(std::floor(box.x1)), anchorY = int64_t(std::floor(box.y1));
    const int32_t firstRow = int32_t(span.r0 - (span.r0 - anchorY) % cell);
    const int32_t firstCol = int32_t(span.c0 - (span.c0 - anchorX) % cell);

    for (int32_t top = firstRow; top < span.r1; top += cell) {
        const int32_t rowA = std::max(top, span.r0), rowB = std::min(top + cell, span.r1);
        for (int32_t left = firstCol; left < span.c1; left += cell) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            const int32_t colA = std::max(left, span.c0), colB = std::min(left + cell, span.c1);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t y = rowA; y < rowB; ++y) {
                const T* p = reinterpret_cast<const T*>(view.data + size_t(y) * view.stride) + size_t(colA) * ch;
                for (int32_t x = colA; x < colB; ++x, p += ch)
                    for (int32_t k = 0; k < cc; ++k) sum[k] += p[k];
            }
            const uint64_t n = uint64_t(rowB - rowA) * uint64_t(colB - colA);
            int32_t mean[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < cc; ++k) mean[k] = int32_t((sum[k] + n / 2) / n);

            for (int32_t y = rowA; y < rowB; ++y) {
                const EllipseRow row = ellipseRow(e, y);
                if (!row.touched) continue;
                const int32_t first = std::max(row.first, colA), last = std::min(row.last, colB - 1);
                T* pixels = reinterpret_cast<T*>(view.data + size_t(y) * view.stride);
                for (int32_t x = first; x <= last; ++x) {
                    const int32_t w = ellipseWeightOnRow(e, row, x);
                    if (w == 0) continue;
                    T* p = pixels + size_t(x) * ch;
                    for (int32_t k = 0; k < cc; ++k) p[k] = blendSample(p[k], mean[k], w);
                }
            }
        }
    }
}

void pixelateEllipse(const PixelView& view, const Box& box, int32_t cell, const std::atomic<bool>* stop) {
    assert(isEffectBoxClamped(box, view.width, view.height) && cell >= 1);
    PixelSpan span;
    Ellipse e;
    if (!ellipseTarget(view, box, cell, span, e)) return;
    if (view.bits > 8) pixelateCells<uint16_t>(view, box, cell, span, e, stop);
    else pixelateCells<uint8_t>(view, box, cell, span, e, stop);
}
