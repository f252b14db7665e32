// Boxes between the upright picture and a decoded frame (save job, follow job).
#include "track/frame_orientation.h"

#include <utility>

// Swapped corners are put in order, so a box marked as absent by x1 > x2 comes out as a real one;
// test for that before turning it.
static Box sorted(Box b) {
    if (b.x1 > b.x2) std::swap(b.x1, b.x2);
    if (b.y1 > b.y2) std::swap(b.y1, b.y2);
    return b;
}

// width and height are the decoded frame's, here and in frameToDisplay; at 90 and 270 the upright
// picture is height wide.
Box displayToFrame(Box b, int32_t rotation, int32_t width, int32_t height) {
    const float w = (float)width, h = (float)height;
    switch (rotation) {
        // In a 1920 x 1080 frame, upright (100, 200, 300, 500) becomes (200, 780, 500, 980).
        case 90: return sorted(Box{b.y1, h - b.x2, b.y2, h - b.x1});
        case 180: return sorted(Box{w - b.x2, h - b.y2, w - b.x1, h - b.y1});
        case 270: return sorted(Box{w - b.y2, b.x1, w - b.y1, b.x2});
        default: return sorted(b);
    }
}

// Exact inverse of displayToFrame for the same rotation and size; change both together.
Box frameToDisplay(Box b, int32_t rotation, int32_t width, int32_t height) {
    const float w = (float)width, h = (float)height;
    switch (rotation) {
        case 90: return sorted(Box{h - b.y2, b.x1, h - b.y1, b.x2});
        case 180: return sorted(Box{w - b.x2, h - b.y2, w - b.x1, h - b.y1});
        case 270: return sorted(Box{b.y1, w - b.x2, b.y2, w - b.x1});
        default: return sorted(b);
    }
}
