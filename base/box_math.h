#pragma once
// Small geometry on Box and Detection corners shared by the tracker and the
// region lookups: size (square root of the area, 0 for negative areas),
// centre, union and scaling about the centre. Pure functions, any thread.
#include <cmath>

#include "base/box.h"
#include "base/detection.h"

inline Box boxOf(const Detection& d) { return Box{d.x1, d.y1, d.x2, d.y2}; }

inline float boxWidth(const Box& b) { return b.x2 - b.x1; }
inline float boxHeight(const Box& b) { return b.y2 - b.y1; }
inline float boxCentreX(const Box& b) { return (b.x1 + b.x2) * 0.5f; }
inline float boxCentreY(const Box& b) { return (b.y1 + b.y2) * 0.5f; }

// sqrt(area); a box with a negative area counts as 0 wide.
inline float boxSize(const Box& b) {
    float area = boxWidth(b) * boxHeight(b);
    return area > 0 ? std::sqrt(area) : 0.0f;
}

inline Box boxUnion(const Box& a, const Box& b) {
    return Box{std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1), std::fmax(a.x2, b.x2), std::fmax(a.y2, b.y2)};
}

inline Box moveBox(const Box& b, float dx, float dy) { return Box{b.x1 + dx, b.y1 + dy, b.x2 + dx, b.y2 + dy}; }

// The box grown (or shrunk) by factor about its own centre.
inline Box scaleAboutCentre(const Box& b, float factor) {
    float cx = boxCentreX(b), cy = boxCentreY(b);
    float hw = boxWidth(b) * 0.5f * factor, hh = boxHeight(b) * 0.5f * factor;
    return Box{cx - hw, cy - hh, cx + hw, cy + hh};
}
