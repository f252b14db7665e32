#pragma once
// base/clock: the steady clock in milliseconds, the unit of the loop's pace and
// of a job's start time; and the process's CPU time, for the reports.
#include <time.h>

#include <chrono>
#include <cstdint>

inline int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU seconds spent by all of the process's threads so far.
inline double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
