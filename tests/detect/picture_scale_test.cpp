// Block-mean shrinking: every factor and sample size gives each block's rounded
// mean, on a plane whose stride is wider than its rows and whose last partial
// blocks are left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "detect/picture_scale.h"

TEST(BoxShrink, EachSampleIsItsBlocksRoundedMean) {
    std::mt19937 random(7);
    for (int32_t bytes : {1, 2, 3, 4}) {
        for (int32_t k = 1; k <= 10; k++) {
            SCOPED_TRACE("bytes " + std::to_string(bytes) + ", factor " + std::to_string(k));
            const int32_t width = 6 * k - 1, height = 4 * k - 1, stride = width * bytes + 7;
            std::vector<uint8_t> pixels(size_t(stride) * height);
            for (uint8_t& p : pixels) p = uint8_t(random() % 4 == 0 ? 255 : random() % 256);
            std::vector<uint8_t> out;
            const BytePlane shrunk = boxShrink(BytePlane{pixels.data(), width, height, stride, bytes}, k, out);
            ASSERT_EQ(shrunk.width, 5);
            ASSERT_EQ(shrunk.height, 3);
            int32_t wrong = 0;
            for (int32_t y = 0; y < 3; y++)
                for (int32_t x = 0; x < 5; x++)
                    for (int32_t c = 0; c < bytes; c++) {
                        uint32_t sum = 0;
                        for (int32_t dy = 0; dy < k; dy++)
                            for (int32_t dx = 0; dx < k; dx++)
                                sum += pixels[size_t(y * k + dy) * stride + size_t((x * k + dx) * bytes + c)];
                        const uint32_t mean = (sum + uint32_t(k * k) / 2) / uint32_t(k * k);
                        wrong += shrunk.data[size_t(y) * shrunk.stride + size_t(x * bytes + c)] != mean;
                    }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A 10-bit plane shrinks to what its samples rounded to 8 bits one by one shrink to,
// the top codes (which round past 255) included.
TEST(BoxShrink, TenBitPlanesShrinkAsTheirNarrowedSamples) {
    std::mt19937 random(11);
    for (int32_t k = 1; k <= 10; k++) {
        SCOPED_TRACE("factor " + std::to_string(k));
        const int32_t width = 6 * k - 1, height = 4 * k - 1, stride = width + 5;  // in samples
        std::vector<uint16_t> deep(size_t(stride) * height);
        std::vector<uint8_t> narrow(deep.size());
        for (size_t i = 0; i < deep.size(); i++) {
            deep[i] = uint16_t(random() % 3 == 0 ? 1020 + random() % 4 : random() % 1024);
            narrow[i] = uint8_t(std::min((deep[i] + 2) >> 2, 255));
        }
        std::vector<uint8_t> expected, got;
        const BytePlane e = boxShrink(BytePlane{narrow.data(), width, height, stride, 1}, k, expected);
        const BytePlane g = boxShrinkNarrowed(deep.data(), width, height, 2 * stride, k, got);
        ASSERT_EQ(g.width, e.width);
        ASSERT_EQ(g.height, e.height);
        EXPECT_EQ(g.bytes, 1);
        EXPECT_EQ(got, expected);
    }
}
