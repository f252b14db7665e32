#pragma once
// base/clock: the steady clock in milliseconds, the unit of the loop's pace and
// of a job's start time; and CPU time, for the reports.
#include <time.h>

#include <chrono>
#include <cstdint>

inline int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time so far of the process (CLOCK_PROCESS_CPUTIME_ID) or of the calling thread
// (CLOCK_THREAD_CPUTIME_ID), in nanoseconds.
inline int64_t cpuNanoseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
