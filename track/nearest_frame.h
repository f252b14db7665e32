#pragma once
// Times to scanned frames: a time becomes a frame number by the nearest frame
// time, the earlier one on a tie. Any thread; reads its input only.
#include <cstdint>
#include <vector>

// Index of the scanned frame nearest to time (100 ns), the earlier on a tie; -1 without frames.
int32_t nearestFrame(const std::vector<int64_t>& frameTimes, int64_t time);
