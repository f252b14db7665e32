#include <gtest/gtest.h>

#include <thread>

#include "scan/worker_count.h"

TEST(WorkerCount, CoresMemoryAndPictureSize) {
    const uint64_t MB = 1000000;
    struct Case {
        int32_t cores, w, h;
        uint64_t memory;
        int32_t expected;
    } cases[] = {
        {0, 1280, 720, 0, 1},
        {1, 1280, 720, 0, 1},
        {2, 1280, 720, 0, 2},             // 2 cores without SMT: 2 workers
        {8, 1280, 720, 0, 6},             // 921,600-pixel picture: memory not asked
        {12, 1280, 720, 0, 6},
        {8, 3840, 2160, 7000 * MB, 4},    // 1920 x 1080 picture, too little memory
        {8, 3840, 2160, 7864320000ULL, 6},
        {8, 3840, 2160, 7864319999ULL, 4},
        {8, 3840, 2160, 0, 4},            // unknown memory counts as too little
        {8, 1080, 1920, 7000 * MB, 4},    // portrait: same picture turned
        {3, 3840, 2160, 7000 * MB, 3},
        {8, 800, 800, 0, 6},              // 640,000 pixels
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanWorkerCount(c.cores, c.w, c.h, c.memory), c.expected)
            << c.cores << " cores, " << c.w << "x" << c.h << ", " << c.memory << " bytes";
}

TEST(WorkerCount, PhysicalCoresWithinTheCpusWeMayUse) {
    const int32_t cores = physicalCoreCount();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, int32_t(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_GT(physicalMemoryBytes(), 0u);
}
