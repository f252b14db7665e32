#pragma once
// scan/worker_count: how many detection workers a video scan runs. The count
// follows the physical cores the process may use: a second hardware thread on a
// core adds little to the network's float work but doubles the frames held in
// memory. Very large pictures are capped at 4 workers on machines with less than
// about 7.3 GiB, since each worker holds its own detector buffers. Called on the
// scan job's thread; keeps no state.
#include <cstdint>

// Distinct (package, core) pairs among the CPUs of this process's affinity mask,
// read from /sys/devices/system/cpu; the CPU count itself when the topology
// can't be read; at least 1.
int32_t physicalCoreCount();

// Total physical memory in bytes, or 0 when the system doesn't say.
uint64_t physicalMemoryBytes();

// cores clamped to 1 ... 6; then at most 4 when the largest detector picture of a
// displayWidth x displayHeight video exceeds a million pixels and memoryBytes is
// below 7,864,320,000 (0 counts as unknown, so as too little).
int32_t scanWorkerCount(int32_t cores, int32_t displayWidth, int32_t displayHeight, uint64_t memoryBytes);
