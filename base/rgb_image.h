#pragma once
// base/rgb_image: an upright picture in memory (a photo, a thumbnail, a preview).
// A plain value that owns its pixels.
#include <cstdint>
#include <vector>

// An upright picture, 4 bytes a pixel (R, G, B, A), rows top to bottom, no padding.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};
