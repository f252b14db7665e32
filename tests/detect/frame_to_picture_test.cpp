/*
 * Checks frameToPicture, which turns a YUV frame into a packed picture of a requested size, turn
 * and channel count. Frames mostly come from makeFrame, which fills the planes from one function
 * per component, so a test can state an expected byte as arithmetic on coordinates. Expectations
 * are of three kinds: a floating-point reference for colours, exact stored pixels for turns and
 * reductions, and a second conversion that has to agree with the first by another path, layout or
 * bit depth. Random content comes from generators with fixed seeds, so a failure repeats with the
 * same bytes.
 */
#include "detect/frame_to_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using Sampler = std::function<int(int x, int y)>;

// Luma is sampled at w x h positions and chroma at w / 2 x h / 2, rounded down: a 7 x 5 frame asks
// U and V for 3 x 2 values, a 1 x 8 frame for none. The U and V functions get chroma coordinates,
// not luma ones. Results are cut to their low 8 bits, so a sampler has to stay within 0 to 255
// itself.
static Yuv makeFrame(int w, int h, bool planar, bool fullRange, const Sampler& Y, const Sampler& U, const Sampler& V) {
    Yuv f;
    allocateYuv(f, w, h, planar);
    f.fullRange = fullRange;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) f.planes[0].data[y * f.planes[0].stride + x] = uint8_t(Y(x, y));
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
            if (planar) {
                f.planes[1].data[y * f.planes[1].stride + x] = uint8_t(U(x, y));
                f.planes[2].data[y * f.planes[2].stride + x] = uint8_t(V(x, y));
            } else {
                // Interleaved chroma keeps U and V side by side in plane 1, so a pair starts at
                // byte 2 * x.
                f.planes[1].data[y * f.planes[1].stride + 2 * x] = uint8_t(U(x, y));
                f.planes[1].data[y * f.planes[1].stride + 2 * x + 1] = uint8_t(V(x, y));
            }
        }
    return f;
}

static Sampler flat(int v) {
    return [v](int, int) { return v; };
}

TEST(FrameToPicture, ColoursFollowBt709InBothRanges) {
    struct Case {
        bool fullRange;
        int y, u, v;
    };
    // The first four are black and white in each range. {63, 102, 240} gives a red of 256.01
    // before clamping, and {0, 0, 0} lies below the limited range, so both ends of the clamp are
    // reached.
    const Case cases[] = {{false, 16, 128, 128}, {false, 235, 128, 128}, {true, 0, 128, 128}, {true, 255, 128, 128},
                          {false, 63, 102, 240}, {false, 173, 42, 146}, {true, 100, 200, 60}, {false, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullRange << " " << c.y << " " << c.u << " " << c.v);
        // The reference in plain floating point.
        const double s = c.fullRange ? 1 : 1.1643835, k = c.fullRange ? 1 : 1.1383928;
        // For limited range, s is 255 / 219 and k is 255 / 224, which stretch the narrower spans
        // to full ones: y 235 gives 219 * s + 0.5 = 255.5, floored to 255. The added 0.5 turns the
        // floor in clampByte into rounding to nearest.
        const double luma = (c.fullRange ? c.y : c.y - 16) * s + 0.5, cu = (c.u - 128) * k, cv = (c.v - 128) * k;
        auto clampByte = [](double x) { return int(std::clamp(std::floor(x), 0.0, 255.0)); };
        const int red = clampByte(luma + 1.5748 * cv), green = clampByte(luma - 0.1873 * cu - 0.4681 * cv),
                  blue = clampByte(luma + 1.8556 * cu);
        const Yuv frame = makeFrame(4, 4, false, c.fullRange, flat(c.y), flat(c.u), flat(c.v));
        std::vector<uint8_t> bgr, rgba;
        frameToPicture(frame, 0, 4, 4, 3, bgr);
        frameToPicture(frame, 0, 3, 3, 4, rgba);  // scaled path
        EXPECT_NEAR(bgr[0], blue, 1);
        EXPECT_NEAR(bgr[1], green, 1);
        EXPECT_NEAR(bgr[2], red, 1);
        // Three channels are stored blue, green, red and four are stored red, green, blue, alpha,
        // hence the reversed indices. Scaling a flat frame must not alter its colour, so this
        // comparison is exact.
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 3), (std::vector<uint8_t>{bgr[2], bgr[1], bgr[0]}));
        for (size_t i = 3; i < rgba.size(); i += 4) EXPECT_EQ(rgba[i], 255);
    }
    // The named extremes are exact.
    std::vector<uint8_t> out;
    frameToPicture(makeFrame(2, 2, false, false, flat(16), flat(128), flat(128)), 0, 2, 2, 3, out);
    EXPECT_EQ(out, std::vector<uint8_t>(12, 0));
    frameToPicture(makeFrame(2, 2, false, false, flat(235), flat(128), flat(128)), 0, 2, 2, 3, out);
    EXPECT_EQ(out, std::vector<uint8_t>(12, 255));
}

// The frame's own matrix: BT.601 and BT.2020 codes give their own colours, and an
// unspecified matrix reads as BT.709.
TEST(FrameToPicture, ColoursFollowTheFramesMatrix) {
    struct Case {
        int32_t matrix;
        double kr, kb;
    };
    const Case cases[] = {{6, 0.299, 0.114}, {5, 0.299, 0.114}, {9, 0.2627, 0.0593}, {2, 0.2126, 0.0722}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        const double kg = 1 - c.kr - c.kb, s = 1.1643835, k = 1.1383928;
        // At this colour the matrices differ by more than the tolerance of 1: the expected green
        // is 202 with the BT.601 weights, 187 with BT.2020 and 192 with BT.709, so reading the
        // wrong matrix fails.
        const double luma = (173 - 16) * s + 0.5, cu = (42 - 128) * k, cv = (146 - 128) * k;
        auto clampByte = [](double x) { return int(std::clamp(std::floor(x), 0.0, 255.0)); };
        const int red = clampByte(luma + 2 * (1 - c.kr) * cv);
        // Green is what remains of luma once the red and blue shares are taken out, hence the
        // division by kg. With kr 0.2126 and kb 0.0722 the factors come to the 0.1873 and 0.4681
        // used in the test above.
        const int green = clampByte(luma - 2 * (1 - c.kb) * c.kb / kg * cu - 2 * (1 - c.kr) * c.kr / kg * cv);
        const int blue = clampByte(luma + 2 * (1 - c.kb) * cu);
        Yuv frame = makeFrame(4, 4, false, false, flat(173), flat(42), flat(146));
        frame.colour.matrix = c.matrix;
        std::vector<uint8_t> bgr;
        frameToPicture(frame, 0, 4, 4, 3, bgr);
        EXPECT_NEAR(bgr[0], blue, 1);
        EXPECT_NEAR(bgr[1], green, 1);
        EXPECT_NEAR(bgr[2], red, 1);
    }
}

// Full range with neutral chroma gives grey equal to the luma byte, so pictures show
// exactly which stored pixel each output pixel read.
static std::vector<uint8_t> lumaOf(const Yuv& frame, int rotation, int w, int h) {
    // w and h are the size after the turn, so a quarter turn of a 6 x 4 frame is asked for as 4 x
    // 6.
    std::vector<uint8_t> bgr, grey;
    frameToPicture(frame, rotation, w, h, 3, bgr);
    for (size_t i = 0; i < bgr.size(); i += 3) grey.push_back(bgr[i + 1]);
    return grey;
}

TEST(FrameToPicture, SameSizeRotationsReadTheStoredPixel) {
    const int w = 6, h = 4;
    // With x below 10 the values 10 * y + x + 1 are all different, here 1 to 36, so a wrong byte
    // names the pixel that was read.
    const Yuv frame = makeFrame(w, h, false, true, [](int x, int y) { return 10 * y + x + 1; }, flat(128), flat(128));
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const bool sideways = rotation % 180 != 0;
        const int ow = sideways ? h : w, oh = sideways ? w : h;
        const std::vector<uint8_t> grey = lumaOf(frame, rotation, ow, oh);
        for (int i = 0; i < oh; i++)
            for (int j = 0; j < ow; j++) {
                // Maps output column j and row i back to the stored pixel of a clockwise turn. At
                // 90, the top-right output pixel (j = 3, i = 0) reads x = 0, y = 0, the stored
                // top-left. At 270, the top-left output pixel reads x = 5, y = 0, the stored
                // top-right.
                int x = j, y = i;
                if (rotation == 90) x = i, y = h - 1 - j;
                if (rotation == 180) x = w - 1 - j, y = h - 1 - i;
                if (rotation == 270) x = w - 1 - i, y = j;
                EXPECT_EQ(grey[size_t(i * ow + j)], 10 * y + x + 1) << j << "," << i;
            }
    }
    // Rotation 90: the top-left output pixel is the stored bottom-left corner.
    EXPECT_EQ(lumaOf(frame, 90, h, w)[0], 10 * (h - 1) + 1);
}

// Upright pictures have paths of their own: at the frame's size, and where both planes
// are shrunk to exactly the picture's size (a 4K frame's 1920 and 640 pictures). A half
// turn goes the general way and, turned back, must give the same bytes, colour noise
// and odd sizes included.
TEST(FrameToPicture, UprightPathsMatchAHalfTurnTurnedBack) {
    std::mt19937 rng(7);
    // The generator is captured by reference, so the three samplers made from this lambda draw on
    // one sequence and the planes get different noise.
    auto noise = [&rng](int, int) { return int(rng() % 256); };
    struct Case {
        int w, h;
        bool planar, fullRange;
        int outW, outH;
    };
    // In 64 x 36 to 32 x 18, luma is halved while chroma already has the picture's size. In 96 x
    // 54 to 16 x 9, luma shrinks by 6 and chroma, 48 x 27, by 3.
    for (Case c : {Case{6, 4, false, false, 6, 4}, Case{7, 5, false, true, 7, 5}, Case{9, 3, true, false, 9, 3},
                   Case{64, 36, true, true, 64, 36}, Case{64, 36, false, false, 32, 18}, Case{66, 36, true, true, 33, 18},
                   Case{96, 54, false, true, 16, 9}, Case{96, 54, true, false, 16, 9}}) {
        const Yuv frame = makeFrame(c.w, c.h, c.planar, c.fullRange, noise, noise, noise);
        for (int channels : {3, 4}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.outW << "x" << c.outH << " planar "
                                            << c.planar << " channels " << channels);
            std::vector<uint8_t> upright, turned;
            frameToPicture(frame, 0, c.outW, c.outH, channels, upright);
            frameToPicture(frame, 180, c.outW, c.outH, channels, turned);
            ASSERT_EQ(upright.size(), turned.size());
            // A half turn moves pixel (j, i) to (outW - 1 - j, outH - 1 - i), so in a 6 x 4
            // picture (0, 0) is compared with (5, 3). The channel index k stays as it is, because
            // a turn moves whole pixels.
            for (int i = 0; i < c.outH; i++)
                for (int j = 0; j < c.outW; j++)
                    for (int k = 0; k < channels; k++)
                        ASSERT_EQ(upright[size_t((i * c.outW + j) * channels + k)],
                                  turned[size_t(((c.outH - 1 - i) * c.outW + (c.outW - 1 - j)) * channels + k)])
                            << j << "," << i;
        }
    }
}

// A 10-bit frame (as the scan gets a phone's HDR video) gives the picture its
// samples rounded to 8 bits give, at every size and turn the detector and the
// previews ask for.
TEST(FrameToPicture, TenBitFramesGiveTheirNarrowedFramesPicture) {
    std::mt19937 rng(5);
    struct Case {
        int w, h, outW, outH, rotation;
    };
    for (int32_t transfer : {1, kTransferHlg}) {
        // The sizes cover the frame's own size, exact reductions by 2 and 6, both quarter turns, a
        // half turn to an uneven size, and an enlargement.
        for (Case c : {Case{96, 54, 96, 54, 0}, Case{96, 54, 48, 27, 0}, Case{96, 54, 16, 9, 0}, Case{96, 54, 54, 96, 90},
                       Case{96, 54, 9, 16, 270}, Case{96, 54, 40, 23, 180}, Case{66, 38, 130, 75, 0}}) {
            Yuv deep;
            allocateYuv(deep, c.w, c.h, true, 10);
            // Both frames get the same transfer, so bit depth is the one difference between them.
            deep.colour.transfer = transfer;
            Yuv narrow;
            allocateYuv(narrow, c.w, c.h, true);
            narrow.colour.transfer = transfer;
            for (int p = 0; p < 3; p++) {
                const YuvPlane& d = deep.planes[p];
                for (int y = 0; y < d.height; y++)
                    for (int x = 0; x < d.width; x++) {
                        // One sample in eight is drawn from 1021 to 1023, the top of the range,
                        // where rounding can overflow a byte.
                        const uint16_t v = uint16_t(rng() % 8 == 0 ? 1021 + rng() % 3 : rng() % 1024);
                        // The stride counts bytes, so the row is found on the byte pointer before
                        // the cast to 16-bit samples.
                        reinterpret_cast<uint16_t*>(d.data + y * d.stride)[x] = v;
                        // Adding 2 before the shift rounds to nearest: 5 becomes 1 and 6 becomes
                        // 2. For 1022 and 1023 the shift gives 256, which would wrap to 0 as a
                        // byte without the limit of 255.
                        narrow.planes[p].data[y * narrow.planes[p].stride + x] = uint8_t(std::min((v + 2) >> 2, 255));
                    }
            }
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.outW << "x" << c.outH << " turned "
                                            << c.rotation << " transfer " << transfer);
            for (int channels : {3, 4}) {
                std::vector<uint8_t> expected, got;
                frameToPicture(narrow, c.rotation, c.outW, c.outH, channels, expected);
                frameToPicture(deep, c.rotation, c.outW, c.outH, channels, got);
                EXPECT_EQ(got, expected) << channels << " channels";
            }
        }
    }
}

TEST(FrameToPicture, LargeReductionAveragesBlocks) {
    // 1920 x 1080 to 640 x 360: luma is shrunk by 3 and read pixel for pixel, so each
    // output is the rounded mean of its 3 x 3 block, whatever the pattern inside it.
    const Sampler luma = [](int x, int y) {
        // A block's base value lies between 20 and 219, so the offsets below keep luma within 11
        // to 229 and nothing wraps.
        const int block = (x / 3 * 7 + y / 3 * 13) % 200 + 20;
        // The column offsets -9, 0 and 9 cancel, and the extra 1 in the first row adds 3 / 9 to
        // the mean, which rounds away. Output (5, 7) has base 146, its nine samples sum to 1317,
        // and 1317 / 9 = 146.33 gives 146. Reading one sample instead of the mean would show the
        // offsets.
        return block + ((x % 3) - 1) * 9 + ((y % 3) == 0 ? 1 : 0);  // block mean + 1/3
    };
    const Yuv frame = makeFrame(1920, 1080, false, true, luma, flat(128), flat(128));
    const std::vector<uint8_t> grey = lumaOf(frame, 0, 640, 360);
    for (int i = 0; i < 360; i += 7)
        for (int j = 0; j < 640; j += 5) ASSERT_EQ(grey[size_t(i * 640 + j)], (j * 7 + i * 13) % 200 + 20) << j << "," << i;
}

TEST(FrameToPicture, ChromaIsSampledBilinearlyAtHalfResolution) {
    // Chroma (960 x 540) is not shrunk at m = 3: output column j reads U at 1.5 j + 0.25.
    const Yuv ramp = makeFrame(1920, 1080, false, false, flat(128), [](int x, int) { return std::min(2 * x, 255); },
                               flat(128));
    std::vector<uint8_t> out, expected;
    frameToPicture(ramp, 0, 640, 360, 3, out);
    // The ramp stops being linear at chroma x 128, where 2 * x is limited to 255. Column 70 reads
    // at 105.25, still well inside the linear part.
    for (int j : {0, 10, 33, 70}) {
        // Pixel centres are lined up: (j + 0.5) * 1.5 - 0.5 = 1.5 j + 0.25. Column 10 therefore
        // reads at 15.25, where the ramp is worth 30.5.
        const double u = std::max(1.5 * j + 0.25, 0.0) * 2;  // the ramp is linear, so is its interpolation
        // The expected byte comes from converting a flat frame that holds the interpolated U,
        // rounded to nearest (30.5 becomes 31), so the colour arithmetic is not repeated here.
        // Blue is compared because it depends on U and not on V.
        const Yuv flatFrame = makeFrame(2, 2, false, false, flat(128), flat(int(u + 0.5)), flat(128));
        frameToPicture(flatFrame, 0, 2, 2, 3, expected);
        EXPECT_EQ(out[size_t(j * 3)], expected[0]) << j;
    }
}

TEST(FrameToPicture, ScaledRotationMatchesARotatedCopy) {
    std::mt19937 random(7);
    const int w = 48, h = 32;
    std::vector<int> Y(size_t(w * h)), U(size_t(w * h / 4)), V(size_t(w * h / 4));
    for (int& v : Y) v = int(random() % 256);
    for (int& v : U) v = int(random() % 256);
    for (int& v : V) v = int(random() % 256);
    const Yuv frame = makeFrame(w, h, true, false, [&](int x, int y) { return Y[size_t(y * w + x)]; },
                                [&](int x, int y) { return U[size_t(y * w / 2 + x)]; },
                                [&](int x, int y) { return V[size_t(y * w / 2 + x)]; });
    // The same content turned clockwise by hand, stored upright.
    auto turned = [&](int quarter) {
        // An odd number of quarter turns swaps the sides: the 48 x 32 frame becomes 32 x 48.
        const bool sideways = quarter % 2 != 0;
        const int tw = sideways ? h : w;
        auto source = [=](int x, int y, int sw, int sh) {  // (x, y) in the turned picture of sw x sh
            for (int q = 0; q < quarter; q++) {
                // For one quarter, (0, 0) of the 32 x 48 copy goes back to (0, 31), the stored
                // bottom-left. The sides are swapped after each step because the next quarter is
                // undone in a picture of the other shape; two quarters take (0, 0) to (47, 31).
                const int nx = y, ny = sw - 1 - x;  // undo one clockwise quarter
                x = nx, y = ny;
                std::swap(sw, sh);
            }
            return std::pair{x, y};
        };
        // Chroma is turned within its own half-size grid. The copy is interleaved while the source
        // frame is planar, so the comparison crosses both layouts as well.
        return makeFrame(tw, sideways ? w : h, false, false,
                         [=](int x, int y) { auto [sx, sy] = source(x, y, tw, sideways ? w : h); return Y[size_t(sy * w + sx)]; },
                         [=](int x, int y) { auto [sx, sy] = source(x, y, tw / 2, (sideways ? w : h) / 2); return U[size_t(sy * w / 2 + sx)]; },
                         [=](int x, int y) { auto [sx, sy] = source(x, y, tw / 2, (sideways ? w : h) / 2); return V[size_t(sy * w / 2 + sx)]; });
    };
    for (int quarter = 0; quarter < 4; quarter++) {
        SCOPED_TRACE(quarter * 90);
        const bool sideways = quarter % 2 != 0;
        const Yuv upright = turned(quarter);
        for (auto [ow, oh] : {std::pair{20, 13}, std::pair{9, 7}, std::pair{60, 50}, std::pair{w, h}}) {
            // Swapping the output sides along with the frame's keeps the same scale on each stored
            // axis. ow and oh are copies, so the next round of the outer loop starts from the
            // listed sizes again.
            if (sideways) std::swap(ow, oh);
            std::vector<uint8_t> a, b;
            frameToPicture(frame, quarter * 90, ow, oh, 4, a);
            frameToPicture(upright, 0, ow, oh, 4, b);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); i++) ASSERT_NEAR(a[i], b[i], 2) << i;
            // Every byte is written, whatever the reused buffer held before.
            std::vector<uint8_t> stale(a.size() + 7, 0xEE);
            // Comparing whole vectors checks the length too: the 7 surplus bytes have to be gone.
            frameToPicture(frame, quarter * 90, ow, oh, 4, stale);
            ASSERT_EQ(stale, a);
        }
    }
}

TEST(FrameToPicture, PlanarAndInterleavedChromaAgree) {
    const Sampler Y = [](int x, int y) { return (x * 5 + y * 3) % 256; };
    const Sampler U = [](int x, int y) { return (x * 11 + y) % 256; };
    const Sampler V = [](int x, int y) { return (x + y * 17) % 256; };
    // Both frames hold the same samples and differ in chroma layout alone, so their pictures have
    // to be equal byte for byte at the same size, reduced and enlarged.
    const Yuv nv12 = makeFrame(64, 48, false, false, Y, U, V), i420 = makeFrame(64, 48, true, false, Y, U, V);
    for (auto [ow, oh] : {std::pair{64, 48}, std::pair{13, 10}, std::pair{100, 90}}) {
        std::vector<uint8_t> a, b;
        frameToPicture(nv12, 0, ow, oh, 3, a);
        frameToPicture(i420, 0, ow, oh, 3, b);
        EXPECT_EQ(a, b);
    }
}

TEST(FrameToPicture, UnconvertibleFramesLeaveZeros) {
    std::vector<uint8_t> out(5, 9);
    // At width 1, w / 2 is 0, so makeFrame writes no chroma at all. The output still has to grow
    // from 5 bytes to 4 x 4 x 4 = 64, with the old nines cleared.
    const Yuv thin = makeFrame(1, 8, false, false, flat(200), flat(128), flat(128));
    frameToPicture(thin, 0, 4, 4, 4, out);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
    Yuv noThird = makeFrame(8, 8, true, false, flat(200), flat(128), flat(128));
    // A planar frame needs its V plane; without it the result is 4 x 4 x 3 = 48 zeros, although
    // luma and U are present.
    noThird.planes[2].data = nullptr;
    frameToPicture(noThird, 0, 4, 4, 3, out);
    EXPECT_EQ(out, std::vector<uint8_t>(48, 0));
    const Yuv fine = makeFrame(8, 8, false, false, flat(200), flat(128), flat(128));
    // The frame is usable here but the requested width is 0, so the 48 bytes left from the
    // previous call have to go and the buffer ends up empty.
    frameToPicture(fine, 0, 0, 4, 3, out);
    EXPECT_TRUE(out.empty());
}
