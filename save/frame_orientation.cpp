// Upright boxes turned into a decoded frame's orientation (save path).
#include "save/frame_orientation.h"

#include <utility>

// Maps a box's corners through a quarter or half turn in frame pixels, then reorders swapped
// edges; other rotations pass the box through.
Box displayToFrame(Box b, int32_t rotation, int32_t width, int32_t height) {
    const float w = (float)width, h = (float)height;
    Box f;
    switch (rotation) {
        // In a 1920x1080 frame, (100, 200, 300, 400) becomes (200, 780, 400, 980).
        case 90: f = Box{b.y1, h - b.x2, b.y2, h - b.x1}; break;
        case 180: f = Box{w - b.x2, h - b.y2, w - b.x1, h - b.y1}; break;
        case 270: f = Box{w - b.y2, b.x1, w - b.y1, b.x2}; break;
        default: f = b; break;
    }
    if (f.x1 > f.x2) std::swap(f.x1, f.x2);
    if (f.y1 > f.y2) std::swap(f.y1, f.y2);
    return f;
}
