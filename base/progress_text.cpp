// base/progress_text: progress words built from the sentences of base/sentences.
#include "base/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/sentences.h"

std::string groupedNumber(int64_t value) {
    // Through unsigned, so the most negative value has a magnitude too.
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: in 12345 that is
        // at i = 2, with 345 left. The test i > 0 keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string frameCountText(int64_t done, int64_t total) {
    if (total <= 1) return "";
    char text[96];
    std::snprintf(text, sizeof text, kFrameOfTotal, groupedNumber(std::min(done, total)).c_str(),
                  groupedNumber(total).c_str());
    return text;
}

std::string timeLeftText(double fraction, int64_t elapsedMs) {
    // Written as a negated >= so that a NaN fraction is turned away too; it also keeps zero out of
    // the division below.
    if (!(fraction >= 0.005) || elapsedMs < 3000) return "";
    // A quarter done after 20,000 ms gives 0.75 * 20000 / 0.25 / 1000 = 60 seconds left.
    const double r = (1 - fraction) * double(elapsedMs) / fraction / 1000;
    char text[64];
    if (r < 10) return kFewSecondsLeft;
    if (r < 55) {
        std::snprintf(text, sizeof text, kSecondsLeft, int(5 * std::round(r / 5)));
    } else if (r < 90) {
        return kAMinuteLeft;
    } else {
        // The cap keeps the value within int for very long estimates. At 90 seconds, 1.5 rounds to
        // 2, so this never says 1 minute.
        std::snprintf(text, sizeof text, kMinutesLeft, int(std::min(std::round(r / 60), 1e9)));
    }
    return text;
}
