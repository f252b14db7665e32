// How the screens write times and percentages.
#include <gtest/gtest.h>

#include "ui/text_format.h"

TEST(TextFormat, Times) {
    const int64_t s = 10000000;
    EXPECT_EQ(formatTime(-5 * s), "0:00");
    EXPECT_EQ(formatTime(5 * s + s / 2), "0:05");
    EXPECT_EQ(formatTime(59 * 60 * s + 59 * s + 9 * s / 10), "59:59");
    EXPECT_EQ(formatTime(3600 * s), "1:00:00");
    EXPECT_EQ(formatTime(36000 * s + 61 * s), "10:01:01");
    // The literal is split because a hex escape would take the 0 after it as another digit.
    EXPECT_EQ(formatTimeRange(5 * s, 12 * s), "0:05\xE2\x80\x93" "0:12");
    EXPECT_EQ(formatTimeRange(5 * s, 5 * s + s / 3), "0:05") << "a face seen in one second shows one time";
}

TEST(TextFormat, Percentages) {
    // The argument counts thousandths, so 290 is 29% and only the full 1000 gives 100%.
    EXPECT_EQ(percentText(0), "0%");
    EXPECT_EQ(percentText(290), "29%");
    EXPECT_EQ(percentText(999), "99%") << "truncated, never rounded up to done";
    EXPECT_EQ(percentText(1000), "100%");
}
