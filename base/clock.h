#pragma once
// base/clock: the steady clock in milliseconds, the unit of the loop's pace and
// of a job's start time.
#include <chrono>
#include <cstdint>

inline int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
