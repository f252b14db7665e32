// effects/ellipse: weights of the feathered ellipse inscribed in a box.
// q is the squared normalised radius of a pixel's centre; the rim fades linearly
// from radius 0.85 (weight 256) to 1 (weight 0).
#include "effects/ellipse.h"

#include <algorithm>
#include <cmath>

#include "base/vector_clones.h"

static constexpr double kInner = 0.7225;  // 0.85 squared

Ellipse ellipseOf(const Box& box) {
    return {(double(box.x1) + box.x2) / 2, (double(box.y1) + box.y2) / 2, (double(box.x2) - box.x1) / 2,
            (double(box.y2) - box.y1) / 2};
}

bool ellipseTarget(const PixelView& view, const Box& box, int32_t strength, PixelSpan& span, Ellipse& e) {
    const int32_t ch = view.channels;
    if (!view.data || (ch != 1 && ch != 2 && ch != 4) || strength < 1) return false;
    span = pixelSpan(box, view.width, view.height);
    if (span.c0 >= span.c1 || span.r0 >= span.r1) return false;
    e = ellipseOf(box);
    return e.a > 0 && e.b > 0;
}

static int32_t weightOfQ(double q) {
    if (q >= 1) return 0;
    if (q <= kInner) return 256;
    return int32_t((1 - std::sqrt(q)) / 0.15 * 256);
}

int32_t ellipseWeight(const Ellipse& e, int32_t x, int32_t y) {
    const double dx = (x + 0.5 - e.cx) / e.a, dy = (y + 0.5 - e.cy) / e.b;
    return weightOfQ(dx * dx + dy * dy);
}

EllipseRow ellipseRow(const Ellipse& e, int32_t y) {
    EllipseRow row;
    const double dy = (y + 0.5 - e.cy) / e.b;
    row.qy = dy * dy;
    if (row.qy >= 1) return row;
    row.touched = true;
    const double half = e.a * std::sqrt(1 - row.qy);
    row.first = int32_t(std::floor(e.cx - half - 0.5));
    row.last = int32_t(std::ceil(e.cx + half - 0.5));
    if (row.qy < kInner) {
        const double inner = e.a * std::sqrt(kInner - row.qy);
        row.innerFirst = int32_t(std::ceil(e.cx - inner - 0.5));
        row.innerLast = int32_t(std::floor(e.cx + inner - 0.5));
    }
    return row;
}

// A run of weights computed pixel by pixel: the branches of weightOfQ as
// selections, so that the loop runs as vectors.
[[gnu::always_inline]] static inline void computedWeights(const Ellipse& e, const EllipseRow& row, int32_t from,
                                                          int32_t to, int32_t* __restrict weights) {
    const double cx = e.cx, a = e.a, qy = row.qy;
    const int32_t innerFirst = row.innerFirst, innerLast = row.innerLast;
    for (int32_t x = from; x <= to; ++x) {
        const double dx = (x + 0.5 - cx) / a;
        const double q = qy + dx * dx;
        double w = (1 - std::sqrt(q)) / 0.15 * 256;
        w = q >= 1 ? 0.0 : w;
        w = q <= kInner || (x >= innerFirst && x <= innerLast) ? 256.0 : w;
        weights[x - from] = int32_t(w);
    }
}

// Only the rims are computed; the inner columns get 256 without a test.
[[gnu::always_inline]] static inline void weightsOf(const Ellipse& e, const EllipseRow& row, int32_t from,
                                                    int32_t to, int32_t* weights) {
    const int32_t innerFirst = std::max(row.innerFirst, from), innerLast = std::min(row.innerLast, to);
    if (innerFirst > innerLast) {
        computedWeights(e, row, from, to, weights);
        return;
    }
    computedWeights(e, row, from, innerFirst - 1, weights);
    std::fill(weights + (innerFirst - from), weights + (innerLast + 1 - from), 256);
    computedWeights(e, row, innerLast + 1, to, weights + (innerLast + 1 - from));
}

// Columns x and 2cx - 1 - x lie as far from the centre: where 2cx is whole (every
// frame's boxes, widened to even pixels) the right half copies the left one, and
// only what the picture's left edge cut off is worked out.
VECTOR_CLONES void ellipseWeightsOnRow(const Ellipse& e, const EllipseRow& row, int32_t from, int32_t to,
                                       int32_t* weights) {
    if (!mirrorsPixels(e.cx)) {
        weightsOf(e, row, from, to, weights);
        return;
    }
    const int32_t n = int32_t(2 * e.cx), middle = (n - 1) >> 1;  // the last column left of the centre line
    const int32_t leftEnd = std::min(to, middle);
    if (leftEnd >= from) weightsOf(e, row, from, leftEnd, weights);
    const int32_t copiedEnd = std::min(to, n - 1 - from);
    for (int32_t x = std::max(from, middle + 1); x <= copiedEnd; ++x) weights[x - from] = weights[n - 1 - x - from];
    const int32_t rest = std::max({from, middle + 1, copiedEnd + 1});
    if (rest <= to) weightsOf(e, row, rest, to, weights + (rest - from));
}
