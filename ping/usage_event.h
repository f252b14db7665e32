#pragma once
// ping/usage_event: the one request the program makes, as text: its path, its
// user agent and its JSON body. Pure; any thread may call it.
#include <string>

struct UsageEvent {
    std::string path;       // /v1/analytics/<product>/event
    std::string userAgent;  // <product>/<version>
    std::string body;       // {"type":"open","install":...,"platform":...,"version":...}
};

// The "open" event. The install identity is written as a JSON string, so
// whatever the identity file holds arrives unchanged and cannot add members.
UsageEvent openEvent(const std::string& product, int version, const std::string& platform,
                     const std::string& install);

// `text` as a quoted JSON string: quote, backslash and control characters escaped.
std::string jsonString(const std::string& text);
