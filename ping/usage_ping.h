#pragma once
// ping/usage_ping: the usage thread. It sends the "open" event when the
// program starts and again at the first hourly check of each new UTC day.
// Started once by the window's start-up and detached: nothing waits for it, it
// holds no lock and shares nothing with the rest of the program.
#include <cstdint>
#include <functional>
#include <string>

#include "ping/post_event.h"

// The loop's clock and its sleep.
struct UsageClock {
    std::function<int64_t()> nowMs;   // ms since 1970 UTC
    std::function<bool()> sleepHour;  // waits an hour; false ends the loop (the program's never does)
};
UsageClock systemUsageClock();

// Everything the usage thread needs, copied into it.
struct UsagePing {
    std::string product;   // "obscurio"
    int version = 0;       // the build number
    std::string platform;  // "linux"
    UsageEndpoint endpoint;
    UsageClock clock;
};

// The usage host this build was configured with; empty unless a packager set one.
std::string usageHost();
// True when DO_NOT_TRACK is set to anything but "" or "0".
bool doNotTrack();
// Whole days since 1970-01-01 UTC.
int64_t utcDay(int64_t ms);

// Starts the detached usage thread for the build's host. Returns whether a
// thread started: none does when the host is empty or DO_NOT_TRACK is set,
// and a thread that cannot be made is quietly left out.
bool startUsagePing(const std::string& product, int version);
// The same for any endpoint and clock.
bool startUsageThread(UsagePing ping);

// Sends once per UTC day until the clock's sleep says stop. Never throws.
void usageLoop(const UsagePing& ping);
