#pragma once
// effects/ellipse: the feathered ellipse inscribed in a box. Full strength
// (256) inside 0.85 of the radius, fading to 0 at the rim; 0 outside.
#include <cstdint>

#include "base/box.h"
#include "effects/pixel_view.h"

struct Ellipse {
    double cx = 0, cy = 0;  // centre
    double a = 1, b = 1;    // half-axes
};

Ellipse ellipseOf(const Box& box);

// Where an ellipse effect of this strength (blur radius, pixel cell) acts: the
// pixel span of box in view and its ellipse. False (nothing to do) for a view the
// effects do not take (no data, or not 1, 2 or 4 channels), a strength below 1,
// an empty span or a flat ellipse.
bool ellipseTarget(const PixelView& view, const Box& box, int32_t strength, PixelSpan& span, Ellipse& e);
// The weight 0..256 of the pixel at column x, row y (its centre is x + 0.5, y + 0.5).
int32_t ellipseWeight(const Ellipse& e, int32_t x, int32_t y);

// The columns of row y that the ellipse touches (q < 1), inclusive, and the
// inner columns that get 256 without a test (empty when innerFirst > innerLast).
struct EllipseRow {
    bool touched = false;
    double qy = 0;  // the row's part of q
    int32_t first = 0, last = -1;
    int32_t innerFirst = 0, innerLast = -1;
};
EllipseRow ellipseRow(const Ellipse& e, int32_t y);

// Whether a centre lies on a pixel's edge or middle (2c whole, and small enough for
// an int): then pixels x and 2c - 1 - x lie as far from it.
inline bool mirrorsPixels(double centre) {
    const double twice = 2 * centre;
    return twice > -1e9 && twice < 1e9 && twice == double(int32_t(twice));
}

// The weights (as ellipseWeight gives them) of columns from..to (inclusive) of a row
// measured by ellipseRow, into weights[0 .. to - from]: the rims computed a run at a
// time, the inner columns 256.
void ellipseWeightsOnRow(const Ellipse& e, const EllipseRow& row, int32_t from, int32_t to, int32_t* weights);

// v moved towards target by weight/256, rounding down (the shift is arithmetic).
template <typename T>
inline T blendSample(T v, int32_t target, int32_t weight) {
    return T(v + (((target - int32_t(v)) * weight) >> 8));
}
