// ping/usage_ping: starts the usage thread and runs its loop. The loop only
// reads the clock, the identity file and the network; a day whose attempt
// failed is not tried again.
#include "ping/usage_ping.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "ping/install_id.h"
#include "ping/usage_event.h"

// Makes at most one attempt for each new UTC day the loop sees: startUsagePing bundles the build's
// host with the real clock, startUsageThread checks host and opt-out before handing the bundle to
// a detached thread, and usageLoop gets the identity, builds the event and posts it. Time and
// waiting go through UsageClock, so another clock can drive the same loop.
UsageClock systemUsageClock() {
    return UsageClock{
        [] {
            return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        },
        [] {
            std::this_thread::sleep_for(std::chrono::hours(1));
            return true;
        },
    };
}

std::string usageHost() { return OBSCURIO_USAGE_EVENT_HOST; }

bool doNotTrack() {
    const char* value = std::getenv("DO_NOT_TRACK");
    return value && value[0] && std::strcmp(value, "0") != 0;
}

int64_t utcDay(int64_t ms) {
    // Floor, not truncation, keeps days even before 1970: -1 ms is day -1, while 0 is day 0.
    return std::chrono::floor<std::chrono::days>(std::chrono::milliseconds(ms)).count();
}

void usageLoop(const UsagePing& ping) {
    std::optional<int64_t> lastDay;
    do {
        int64_t now = ping.clock.nowMs();
        int64_t day = utcDay(now);
        // An empty lastDay equals no day, so the first pass always tries.
        if (day != lastDay) {
            try {
                std::string install = installId(ping.product, now);
                if (!install.empty()) {
                    UsageEvent event = openEvent(ping.product, ping.version, ping.platform, install);
                    postEvent(ping.endpoint, event.path, event.body, event.userAgent);
                }
            } catch (...) {
            }
        }
        lastDay = day;
    } while (ping.clock.sleepHour());
}

bool startUsageThread(UsagePing ping) {
    if (ping.endpoint.host.empty() || doNotTrack()) return false;
    try {
        // The thread keeps its own moved UsagePing, so usageLoop's reference outlives this call.
        std::thread(usageLoop, std::move(ping)).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool startUsagePing(const std::string& product, int version) {
    return startUsageThread(UsagePing{product, version, "linux", UsageEndpoint{usageHost(), 443, ""},
                                      systemUsageClock()});
}
