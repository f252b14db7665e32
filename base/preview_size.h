#pragma once
// base/preview_size: the size a video is previewed at, shared by the scan
// (the review's first still) and the player. Any thread.
#include <algorithm>
#include <cmath>
#include <cstdint>

// The longer side at most 1280 pixels, never larger than the upright picture;
// a longer side below 2 counts as 1.
inline void previewSize(int32_t displayWidth, int32_t displayHeight, int32_t& width, int32_t& height) {
    const int32_t longer = std::max(displayWidth, displayHeight);
    const double k = longer < 2 ? 1.0 : std::min(1.0, 1280.0 / longer);
    width = std::max(1, int32_t(std::lround(displayWidth * k)));
    height = std::max(1, int32_t(std::lround(displayHeight * k)));
}
