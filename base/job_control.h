#pragma once
#include <atomic>
#include <cstdint>

// What a background job shares with whoever started it: the window's job block,
// or the command-line tool's own counters. The job writes progress and polls cancel.
struct JobControl {
    std::atomic<bool>& cancel;
    std::atomic<int32_t>& progress;  // thousandths, 0 to 1000
    std::atomic<int64_t>& done;      // items done (frames for a video)
    std::atomic<int64_t>& total;     // items in all; 0 or 1 shows no count
};
