// media/copy_settings: the bit rate and key frame rules, in pixels per second.
#include "media/copy_settings.h"

#include <algorithm>
#include <cmath>

int64_t copyBitrate(int32_t width, int32_t height, double fps, int64_t sourceBitrate, const std::string& codec) {
    const double pixels = double(width) * double(height) * fps;
    double base = 0.1 * pixels;
    if (sourceBitrate >= 1) base = codec == "hevc" ? double(sourceBitrate) * 1.6 : double(sourceBitrate);
    return int64_t(std::min(0.3 * pixels, std::max(0.05 * pixels, base)));
}

int32_t keyFrameInterval(double fps) {
    return std::max<int32_t>(1, int32_t(std::lround(2.0 * fps)));
}
