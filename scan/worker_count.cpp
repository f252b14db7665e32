// scan/worker_count: the core topology read from /sys, the memory from sysinfo.
#include "scan/worker_count.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

// Returns true only when the file opens and starts with a number. Otherwise value keeps what the
// caller put in it, so callers must set it beforehand.
static bool readNumber(const std::string& path, long& value) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    const bool ok = std::fscanf(file, "%ld", &value) == 1;
    std::fclose(file);
    return ok;
}

int32_t physicalCoreCount() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // When the mask can't be had, the online CPUs are counted instead, held to 1 ... 1024, since
    // sysconf answers -1 on failure.
    if (sched_getaffinity(0, sizeof(mask), &mask) != 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? int32_t(std::min(online, 1024L)) : 1;
    }
    std::set<std::pair<long, long>> cores;
    int32_t cpus = 0;
    bool topologyKnown = true;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &mask)) continue;
        ++cpus;
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        long package = 0, core = 0;
        // One unreadable entry makes the whole count fall back to cpus: 8 CPUs on 4 two-thread
        // cores give 4, but 8 if any read fails.
        if (!readNumber(base + "physical_package_id", package) || !readNumber(base + "core_id", core))
            topologyKnown = false;
        // Core ids can repeat in another package, so only the pair identifies a core.
        cores.insert({package, core});
    }
    const int32_t count = topologyKnown ? int32_t(cores.size()) : cpus;
    return std::max(count, 1);
}

uint64_t physicalMemoryBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return uint64_t(info.totalram) * std::max<uint64_t>(info.mem_unit, 1);
}

int32_t scanWorkerCount(int32_t cores, int32_t displayWidth, int32_t displayHeight, uint64_t memoryBytes) {
    int32_t n = std::clamp(cores, 1, 6);
    const int32_t longer = std::max(displayWidth, displayHeight);
    const int32_t shorter = std::min(displayWidth, displayHeight);
    // The last (largest) size the frame search uses; see detectFrame.
    const int32_t lastSize = longer > 800 ? std::min(longer, 1920) : longer;
    // The product is formed in double, so it can't overflow an int32_t. 1920 x 1080 gives
    // 2,073,600, over the limit; 1280 x 720 gives 921,600, under it.
    const double largestPicture = double(shorter) * lastSize * lastSize / std::max(longer, 1);
    if (largestPicture > 1000000.0 && memoryBytes < 7864320000ULL) n = std::min(n, 4);
    return n;
}
