// ui/text_format: the wording of times and percentages on the screens.
#include "ui/text_format.h"

#include <cstdio>

// Turns times in 100 ns units and progress in thousandths into short display text, dropping
// fractions instead of rounding them.
std::string formatTime(int64_t time100ns) {
    // Whole seconds only: 59.9 s shows as 0:59.
    const long long seconds = time100ns < 0 ? 0 : (long long)(time100ns / 10000000);
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string formatTimeRange(int64_t first100ns, int64_t last100ns) {
    std::string first = formatTime(first100ns), last = formatTime(last100ns);
    // Compares the texts, so two times within the same second give one time; the bytes are an en
    // dash in UTF-8.
    return first == last ? first : first + "\xE2\x80\x93" + last;
}

std::string percentText(int32_t thousandths) {
    return std::to_string(thousandths / 10) + "%";
}
