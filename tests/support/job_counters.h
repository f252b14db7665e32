#pragma once
#include <atomic>
#include <cstdint>

#include "base/job_control.h"

// Counters a test owns, handed to a job body as its JobControl.
struct Counters {
    std::atomic<bool> cancel{false};
    std::atomic<int32_t> progress{0};
    std::atomic<int64_t> done{0}, total{0};
    JobControl job{cancel, progress, done, total};
};
