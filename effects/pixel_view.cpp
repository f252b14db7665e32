// effects/pixel_view: the pixel span of a box and the clamp every effect starts with.
#include "effects/pixel_view.h"

#include <algorithm>
#include <cmath>

// Limiting v to size in double before rounding keeps the cast in range even for infinite or huge
// values. NaN would come out as size here, which is why pixelSpan turns it away first.
static int32_t spanBound(float v, int32_t size, bool roundUp) {
    const double c = std::min<double>(size, v);
    const double r = roundUp ? std::ceil(c) : std::floor(c);
    return r <= 0 ? 0 : int32_t(r);
}

PixelSpan pixelSpan(const Box& box, int32_t width, int32_t height) {
    if (std::isnan(box.x1) || std::isnan(box.y1) || std::isnan(box.x2) || std::isnan(box.y2)) return {};
    return {spanBound(box.x1, width, false), spanBound(box.y1, height, false), spanBound(box.x2, width, true),
            spanBound(box.y2, height, true)};
}

bool clampEffectBox(const Box& box, int32_t width, int32_t height, Box& out) {
    if (!(box.x2 - box.x1 >= 1) || !(box.y2 - box.y1 >= 1)) return false;  // also refuses NaN
    const float m = float(std::max(width, height));
    out.x1 = std::clamp(box.x1, -m, width + m);
    out.x2 = std::clamp(box.x2, -m, width + m);
    out.y1 = std::clamp(box.y1, -m, height + m);
    out.y2 = std::clamp(box.y2, -m, height + m);
    // Clamping can flatten a box that was large enough: in a 100 x 50 picture, x from 250 to 300
    // becomes 200 to 200. The size is therefore tested again, and out is written even when the
    // answer is false.
    return out.x2 - out.x1 >= 1 && out.y2 - out.y1 >= 1;
}
