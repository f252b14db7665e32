#pragma once
// base/detection: one face the detector found, as the scan and the photo search
// hand it on. A plain value of fixed size.
#include <cstdint>

// One face found in one picture or frame, in pixels of the full-size upright picture.
struct Detection {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float score = 0;
    int32_t tag = -1;
    // Clockwise turn in degrees (0, 90 or 270) that shows this face upright: a face
    // lying on its side is found in the picture turned by a quarter turn.
    int32_t turn = 0;
};
static_assert(sizeof(Detection) == 28);
