// Times to scanned frames (any thread).
#include "track/nearest_frame.h"

#include <algorithm>

int32_t nearestFrame(const std::vector<int64_t>& frameTimes, int64_t time) {
    if (frameTimes.empty()) return -1;
    auto it = std::lower_bound(frameTimes.begin(), frameTimes.end(), time);
    if (it == frameTimes.end()) return (int32_t)frameTimes.size() - 1;
    int32_t i = (int32_t)(it - frameTimes.begin());
    if (i == 0) return 0;
    // Wider arithmetic: times from a damaged file may sit at the ends of int64.
    __int128 after = (__int128)frameTimes[i] - time, before = (__int128)time - frameTimes[i - 1];
    return after >= before ? i - 1 : i;
}
