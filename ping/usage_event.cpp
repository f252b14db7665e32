// ping/usage_event: builds the event's path, user agent and body with no
// spaces and no line end, members in the order the endpoint expects.
#include "ping/usage_event.h"

#include <cstdio>

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

UsageEvent openEvent(const std::string& product, int version, const std::string& platform,
                     const std::string& install) {
    std::string v = std::to_string(version);
    return UsageEvent{
        "/v1/analytics/" + product + "/event",
        product + "/" + v,
        "{\"type\":\"open\",\"install\":" + jsonString(install) + ",\"platform\":" + jsonString(platform) +
            ",\"version\":" + v + "}",
    };
}
