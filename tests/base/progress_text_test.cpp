// The progress words the progress screen and obscurio-cli share.
#include "base/progress_text.h"
#include "base/sentences.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ProgressText, NumbersAreGroupedByThousands) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},       {1000, "1,000"},     {12345, "12,345"},
                 {1234567, "1,234,567"}, {-1200, "-1,200"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases) EXPECT_EQ(groupedNumber(c.value), c.text) << c.value;
}

TEST(ProgressText, FrameCountShowsOnlyWithATotalAndNeverPassesIt) {
    EXPECT_EQ(frameCountText(5, 0), "") << "a photo has no count";
    EXPECT_EQ(frameCountText(1, 1), "");
    EXPECT_EQ(frameCountText(0, 2), "Frame 0 of 2");
    EXPECT_EQ(frameCountText(1300, 1200), "Frame 1,200 of 1,200");
}

TEST(ProgressText, TimeLeftWaitsThenRoundsByTheSizeOfWhatIsLeft) {
    const struct {
        double fraction;
        int64_t elapsedMs;
        const char* text;
    } cases[] = {
        {0.004, 60000, ""},                         // below half a percent: too early to tell
        {0.5, 2999, ""},                            // before 3 s
        {0.5, 3000, kFewSecondsLeft},          // 3 s left
        {0.2, 10000, "About 40 seconds left"},      // 40 s left
        {0.5, 12000, "About 10 seconds left"},      // exactly 10 s
        {0.5, 23000, "About 25 seconds left"},      // 23 s: to the nearest 5
        {0.5, 55000, kAMinuteLeft},        // exactly 55 s
        {0.4, 60000, "About 2 minutes left"},       // 90 s: 1.5 minutes rounds to 2
        {0.1, 600000, "About 90 minutes left"},
        {1.0, 60000, kFewSecondsLeft},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeLeftText(c.fraction, c.elapsedMs), c.text) << c.fraction << " after " << c.elapsedMs << " ms";
}
