/*
 * Checks with small synthetic pictures how frameSignature reduces a frame's luma to a 16 by 9 grid
 * of rounded means, and how listFrame records a frame's time and segment and decides whether and
 * how to search it. Each sampler test feeds one FrameSampler and the same two vectors call after
 * call, so an expectation depends on the calls before it. Times are in units of 100 ns and have to
 * rise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "scan/frame_sampler.h"

// Fills w * h bytes in one run, so it relies on luma rows without padding; the tests that index by
// y * width rely on the same.
static Yuv flatFrame(int32_t w, int32_t h, uint8_t luma) {
    Yuv f;
    allocateYuv(f, w, h, false);
    std::memset(f.planes[0].data, luma, size_t(w) * h);
    return f;
}

TEST(FrameSignature, CellMeansReadEverySxthColumn) {
    // 960 wide: only every second column is read, so odd columns must not count.
    Yuv f = flatFrame(960, 540, 0);
    // Even columns hold 100 and odd ones 0, so a mean that took in both would come out at 50.
    for (int32_t y = 0; y < 540; ++y)
        for (int32_t x = 0; x < 960; x += 2) f.planes[0].data[y * 960 + x] = 100;
    uint8_t sig[kSignatureCells];
    frameSignature(f, sig);
    for (int k = 0; k < kSignatureCells; ++k) ASSERT_EQ(sig[k], 100) << "cell " << k;
}

TEST(FrameSignature, CellsInRowOrderAndRoundedMean) {
    // Left half 10, right half 21; 16 columns of 4 pixels: columns 0-7 left, 8-15 right.
    Yuv f = flatFrame(64, 36, 10);
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 32; x < 64; ++x) f.planes[0].data[y * 64 + x] = 21;
    // Cell (0,0) has 16 samples summing 171: (171 + 8) / 16 = 11, where truncation gives 10.
    f.planes[0].data[0] = 13;
    f.planes[0].data[1] = 14;
    f.planes[0].data[2] = 14;
    uint8_t sig[kSignatureCells];
    frameSignature(f, sig);
    EXPECT_EQ(sig[0], 11);
    // Cells 7 and 8 meet at the boundary between the halves, and 8 * 16 + 15 = 143 is the last
    // column of the ninth row.
    EXPECT_EQ(sig[7], 10);
    EXPECT_EQ(sig[8], 21);
    EXPECT_EQ(sig[8 * 16 + 15], 21);
}

TEST(FrameSignature, TooSmallOrEmptyPlaneIsAllZero) {
    uint8_t sig[kSignatureCells];
    // 14 pixels cannot fill 16 columns, and 8 cannot fill 9 rows.
    for (auto [w, h] : {std::pair{14, 100}, std::pair{100, 8}}) {
        Yuv f = flatFrame(w, h, 200);
        // The 7s show that the zeros are written by the call.
        std::memset(sig, 7, sizeof sig);
        frameSignature(f, sig);
        for (int k = 0; k < kSignatureCells; ++k) ASSERT_EQ(sig[k], 0);
    }
    Yuv empty;
    frameSignature(empty, sig);
    EXPECT_EQ(sig[0], 0);
}

// A 10-bit frame's signature is its samples' rounded to 8 bits, for SDR and HDR.
TEST(FrameSignature, TenBitLumaReadsAsItsNarrowedSamples) {
    for (int32_t transfer : {1, kTransferPq, kTransferHlg}) {
        Yuv deep, narrow;
        allocateYuv(deep, 960, 540, true, 10);
        allocateYuv(narrow, 960, 540, true);
        deep.colour.transfer = narrow.colour.transfer = transfer;
        for (int32_t y = 0; y < 540; ++y)
            for (int32_t x = 0; x < 960; ++x) {
                // The largest value is at x = 959, y = 539: 1498 * 1023 / 1500 = 1021, plus 959 %
                // 3 = 2, gives 1023, which still fits 10 bits.
                const uint16_t v = uint16_t((x + y) * 1023 / 1500 + x % 3);  // a ramp with odd codes
                // The stride counts bytes, so the row is found before the cast to 16-bit samples.
                reinterpret_cast<uint16_t*>(deep.planes[0].data + y * deep.planes[0].stride)[x] = v;
                // Codes 1022 and 1023 round to 256, hence the limit of 255.
                narrow.planes[0].data[y * 960 + x] = uint8_t(std::min((v + 2) >> 2, 255));
            }
        uint8_t expected[kSignatureCells], got[kSignatureCells];
        frameSignature(narrow, expected);
        frameSignature(deep, got);
        EXPECT_EQ(std::memcmp(got, expected, kSignatureCells), 0) << "transfer " << transfer;
        // The ramp must show, or two blank signatures would pass the comparison.
        EXPECT_NE(got[0], got[kSignatureCells - 1]);
    }
}

struct Listed {
    int32_t index;
    bool searched, allScales, turned;
};

static Listed list(FrameSampler& s, std::vector<int64_t>& times, std::vector<uint32_t>& segs, int64_t t,
                   const Yuv& f) {
    Listed r{};
    r.index = listFrame(s, times, segs, t, f, r.searched, r.allScales, r.turned);
    return r;
}

TEST(FrameSampler, SixtyFramesASecondSearchesEveryOtherFrameAlternatingSizes) {
    FrameSampler s;
    std::vector<int64_t> times;
    std::vector<uint32_t> segs;
    Yuv f = flatFrame(64, 36, 90);
    const bool searched[] = {true, false, true, false, true, false, true};
    const bool allScales[] = {true, false, false, false, true, false, false};
    for (int i = 0; i < 7; ++i) {
        // Adding 30 rounds to the nearest unit: frame 1 is at 166667, too soon after frame 0, and
        // frame 2 at 333333, which is late enough.
        const Listed r = list(s, times, segs, (int64_t(i) * 10000000 + 30) / 60, f);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.searched, searched[i]) << "frame " << i;
        EXPECT_EQ(r.allScales, allScales[i]) << "frame " << i;
    }
    EXPECT_EQ(times.size(), 7u);
    EXPECT_EQ(segs, std::vector<uint32_t>(7, 0));
}

TEST(FrameSampler, TimeThatDoesNotRiseIsIgnoredEntirely) {
    FrameSampler s;
    std::vector<int64_t> times;
    std::vector<uint32_t> segs;
    Yuv grey = flatFrame(64, 36, 90), white = flatFrame(64, 36, 250);
    EXPECT_EQ(list(s, times, segs, 1000, grey).index, 0);
    // A very different picture at an equal or earlier time: no index, and no cut
    // recorded through its signature.
    EXPECT_EQ(list(s, times, segs, 1000, white).index, -1);
    EXPECT_EQ(list(s, times, segs, 500, white).index, -1);
    // Had a white frame left its signature behind, grey would differ from it by 160 per cell and
    // start segment 1.
    const Listed next = list(s, times, segs, 1000 + kSampleInterval, grey);
    EXPECT_EQ(next.index, 1);
    EXPECT_TRUE(next.searched);
    EXPECT_FALSE(next.allScales);
    EXPECT_EQ(segs, (std::vector<uint32_t>{0, 0}));
}

TEST(FrameSampler, HardCutStartsSegmentAndResetsSampling) {
    FrameSampler s;
    std::vector<int64_t> times;
    std::vector<uint32_t> segs;
    Yuv dark = flatFrame(64, 36, 30), light = flatFrame(64, 36, 51), lighter = flatFrame(64, 36, 52);
    list(s, times, segs, 0, dark);
    // 21 per cell is above the threshold (20 per cell on average) even 10 ms later.
    const Listed cut = list(s, times, segs, 100000, light);
    EXPECT_TRUE(cut.searched);
    EXPECT_TRUE(cut.allScales);
    // A change of 1 per cell is no cut, and 10 ms after the cut the frame is skipped.
    EXPECT_FALSE(list(s, times, segs, 200000, lighter).searched);
    // The interval runs from the cut, the last searched frame, and not from the skipped one at
    // 200000.
    const Listed later = list(s, times, segs, 100000 + kSampleInterval, lighter);
    EXPECT_TRUE(later.searched);
    EXPECT_FALSE(later.allScales);
    EXPECT_EQ(segs, (std::vector<uint32_t>{0, 1, 1, 1}));
    // Exactly 20 per cell is not a cut.
    Yuv back = flatFrame(64, 36, 32);
    // The comparison is with the frame just before: 52 - 32 = 20.
    list(s, times, segs, 900000, back);
    EXPECT_EQ(segs.back(), 1u);
}

TEST(FrameSampler, EveryThirdSearchedFrameOfAScene_ItsFirstIncluded_IsAlsoSearchedTurned) {
    FrameSampler s;
    std::vector<int64_t> times;
    std::vector<uint32_t> segs;
    Yuv dark = flatFrame(64, 36, 30), light = flatFrame(64, 36, 90);
    std::vector<bool> turned;
    // Frames one interval apart are all searched, so searches 0, 3 and 6 are the turned ones.
    for (int i = 0; i < 7; i++) turned.push_back(list(s, times, segs, i * kSampleInterval, dark).turned);
    // A cut restarts the count.
    turned.push_back(list(s, times, segs, 7 * kSampleInterval, light).turned);
    turned.push_back(list(s, times, segs, 8 * kSampleInterval, light).turned);
    EXPECT_EQ(turned, (std::vector<bool>{true, false, false, true, false, false, true, true, false}));
    // Off, never.
    FrameSampler off;
    off.turnedEvery = 0;
    times.clear(), segs.clear();
    for (int i = 0; i < 4; i++) EXPECT_FALSE(list(off, times, segs, i * kSampleInterval, dark).turned);
}
