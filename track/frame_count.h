#pragma once
// A duration in frames computed from the frame rate, rounded half away from
// zero and kept inside int32 so that odd rates (huge, infinite, NaN) cannot
// overflow the frame arithmetic.
#include <cmath>
#include <cstdint>

inline int32_t frameCount(double frames) {
    if (!(frames > 0)) return 0;
    return frames >= 1e9 ? 1000000000 : (int32_t)std::round(frames);
}
