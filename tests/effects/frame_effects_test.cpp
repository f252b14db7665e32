// Hiding in NV12 and I420 frames: even luma boxes, halved chroma boxes and
// strengths, black levels, and planes cut at the frame's edge.
#include <gtest/gtest.h>

#include <vector>

#include "effects/blur.h"
#include "effects/hide_in_frame.h"
#include "effects/pixelate.h"

namespace {

// A fixed seed makes the bytes repeatable: two frames with the same size and layout get identical
// storage, which lets tests compare one frame against a separately built twin. Each byte comes
// from bits 16 to 23 of the state, because the lowest bits of such a generator repeat after very
// few steps.
void fillBusy(Yuv& frame) {
    uint32_t s = 99;
    for (auto& b : frame.storage) {
        s = s * 1103515245u + 12345u;
        b = uint8_t(s >> 16);
    }
}

Yuv busyFrame(int32_t w, int32_t h, bool planar) {
    Yuv f;
    allocateYuv(f, w, h, planar);
    fillBusy(f);
    return f;
}

// The same chroma in both layouts: NV12's interleaved UV split into I420's U and V.
Yuv asI420(const Yuv& nv12) {
    Yuv f;
    allocateYuv(f, nv12.width, nv12.height, true);
    std::copy_n(nv12.storage.begin(), size_t(nv12.width) * nv12.height, f.storage.begin());
    const YuvPlane& uv = nv12.planes[1];
    for (int32_t y = 0; y < uv.height; ++y)
        for (int32_t x = 0; x < uv.width; ++x) {
            // Interleaved chroma holds U in the even byte and V in the odd one, so sample x of a
            // row starts at byte 2 * x.
            f.planes[1].data[y * f.planes[1].stride + x] = uv.data[y * uv.stride + 2 * x];
            f.planes[2].data[y * f.planes[2].stride + x] = uv.data[y * uv.stride + 2 * x + 1];
        }
    return f;
}

// The step is the distance in bytes between neighbouring samples of a plane. For interleaved
// chroma, byte 0 reads U and byte 1 reads V.
uint8_t sample(const YuvPlane& p, int32_t x, int32_t y, int32_t byte = 0) {
    return p.data[size_t(y) * p.stride + size_t(x) * p.step + byte];
}

// The view points at the plane's own bytes, so an effect run on it changes the frame's storage
// directly.
PixelView viewOf(const YuvPlane& p) { return {p.data, p.width, p.height, p.stride, p.step}; }

}  // namespace

TEST(HideInFrame, BlackBoxWidensToEvenLumaAndHalvesForChroma) {
    // x 101..150 is 100..150 in luma and 50..75 in chroma; y 31..61 is 30..62 and 15..31.
    const Box box{101, 31, 150, 61};
    for (bool fullRange : {false, true}) {
        Yuv frame = busyFrame(200, 100, false);
        frame.fullRange = fullRange;
        const std::vector<uint8_t> before = frame.storage;
        EffectScratch scratch;
        hideInFrame(frame, std::span(&box, 1), Effect::BlackBox, scratch);
        const YuvPlane& Y = frame.planes[0];
        const YuvPlane& UV = frame.planes[1];
        for (int32_t y = 0; y < Y.height; ++y)
            for (int32_t x = 0; x < Y.width; ++x) {
                const bool inside = x >= 100 && x < 150 && y >= 30 && y < 62;
                const uint8_t old = before[size_t(y) * Y.stride + x];
                // Black luma is 16 in limited range and 0 in full range, while neutral chroma is
                // 128 in both.
                ASSERT_EQ(sample(Y, x, y), inside ? (fullRange ? 0 : 16) : old) << x << "," << y;
            }
        for (int32_t y = 0; y < UV.height; ++y)
            for (int32_t x = 0; x < UV.width; ++x)
                for (int32_t b = 0; b < 2; ++b) {
                    const bool inside = x >= 50 && x < 75 && y >= 15 && y < 31;
                    // The UV plane follows directly after the stride * height bytes of luma in
                    // storage.
                    const uint8_t old = before[size_t(Y.stride) * Y.height + size_t(y) * UV.stride + 2 * x + b];
                    ASSERT_EQ(sample(UV, x, y, b), inside ? 128 : old) << x << "," << y;
                }
    }
}

TEST(HideInFrame, StrengthsAndCellsHalveForChroma) {
    // 40 x 30: blur 6 and 3, cells 4 and 2. 100 x 80: blur 16 and 8, cells 12 and 6.
    struct Case { Box box; Effect effect; int32_t luma, chroma; };
    // The 4 x 4 box pins the small end: luma still gets a blur of 2, so the halved chroma strength
    // is 1 and not zero.
    for (const Case& k : {Case{{20, 10, 60, 40}, Effect::Blur, 6, 3}, Case{{20, 10, 60, 40}, Effect::Pixelate, 4, 2},
                          Case{{40, 20, 140, 100}, Effect::Blur, 16, 8},
                          Case{{40, 20, 140, 100}, Effect::Pixelate, 12, 6},
                          Case{{50, 50, 54, 54}, Effect::Blur, 2, 1}}) {
        for (bool planar : {false, true}) {
            Yuv viaFrame = busyFrame(180, 120, planar);
            // This twin starts with the same bytes as the other frame and gets the effects plane
            // by plane, with the strengths written out in the case. Equal storage at the end
            // therefore proves both the chosen strengths and that nothing else was touched.
            Yuv direct = busyFrame(180, 120, planar);
            EffectScratch scratch;
            hideInFrame(viaFrame, std::span(&k.box, 1), k.effect, scratch);
            // The cases use even edges only, so no widening comes into play and halving is exact:
            // 20, 10, 60, 40 becomes 10, 5, 30, 20.
            const Box chroma{k.box.x1 / 2, k.box.y1 / 2, k.box.x2 / 2, k.box.y2 / 2};
            for (int p = 0; p < (planar ? 3 : 2); ++p) {
                const Box& b = p == 0 ? k.box : chroma;
                const int32_t strength = p == 0 ? k.luma : k.chroma;
                if (k.effect == Effect::Blur) {
                    blurEllipse(viewOf(direct.planes[p]), b, strength, scratch);
                } else {
                    pixelateEllipse(viewOf(direct.planes[p]), b, strength);
                }
            }
            EXPECT_EQ(viaFrame.storage, direct.storage) << int(k.effect) << " " << k.box.x2 - k.box.x1 << " planar " << planar;
        }
    }
}

TEST(HideInFrame, Nv12ChromaIsBlurredLikeSeparateUAndV) {
    // The first box has odd edges and the second reaches past the left and bottom of the frame, so
    // rounding and cutting must also agree between the layouts.
    const std::vector<Box> boxes = {{33, 21, 97, 75}, {-20, 60, 40, 140}};
    for (Effect effect : {Effect::Blur, Effect::Pixelate}) {
        Yuv nv12 = busyFrame(128, 96, false);
        Yuv i420 = asI420(nv12);
        EffectScratch scratch;
        hideInFrame(nv12, boxes, effect, scratch);
        hideInFrame(i420, boxes, effect, scratch);
        // Splitting the finished NV12 frame gives it the I420 layout, so one comparison covers
        // luma, U and V. A blur that mixed neighbouring U and V bytes would show up here.
        const Yuv expected = asI420(nv12);
        EXPECT_EQ(expected.storage, i420.storage) << int(effect);
    }
}

TEST(HideInFrame, BoxesPartlyOutsideChangeOnlySamplesInside) {
    // An odd-sized frame: the chroma planes are cut one sample short of luma.
    const std::vector<Box> boxes = {{-15, -9, 25, 21}, {40, 30, 90, 80}};
    for (Effect effect : {Effect::Blur, Effect::Pixelate, Effect::BlackBox}) {
        for (bool planar : {false, true}) {
            Yuv frame = busyFrame(63, 47, planar);
            const std::vector<uint8_t> before = frame.storage;
            EffectScratch scratch;
            hideInFrame(frame, boxes, effect, scratch);
            // Without this check an effect that did nothing would pass the loops below.
            ASSERT_NE(frame.storage, before);
            for (int p = 0; p < (planar ? 3 : 2); ++p) {
                const YuvPlane& plane = frame.planes[p];
                const size_t offset = size_t(plane.data - frame.storage.data());
                const int32_t shift = p == 0 ? 0 : 1;
                for (int32_t y = 0; y < plane.height; ++y)
                    for (int32_t x = 0; x < plane.width; ++x) {
                        // A chroma sample is judged by the luma position of its top left pixel:
                        // chroma x 13 stands at luma 26, the first column outside the first box.
                        const int32_t lx = x << shift, ly = y << shift;
                        // The first box's ends 25 and 21 widen to 26 and 22. The second box runs
                        // past the right and bottom edges, so only its start needs testing.
                        const bool inFirst = lx < 26 && ly < 22;
                        const bool inSecond = lx >= 40 && ly >= 30;
                        if (inFirst || inSecond) continue;
                        for (int32_t b = 0; b < plane.step; ++b) {
                            const size_t i = offset + size_t(y) * plane.stride + size_t(x) * plane.step + b;
                            ASSERT_EQ(frame.storage[i], before[i]) << "plane " << p << " " << x << "," << y;
                        }
                    }
            }
        }
    }
}

TEST(HideInFrame, NothingHappensWithoutBoxesOrData) {
    Yuv frame = busyFrame(32, 32, false);
    const std::vector<uint8_t> before = frame.storage;
    EffectScratch scratch;
    hideInFrame(frame, {}, Effect::BlackBox, scratch);
    // Half a pixel wide, this box counts as empty and is not widened to a whole even column.
    const Box thin{4, 4, 4.5f, 20};
    hideInFrame(frame, std::span(&thin, 1), Effect::BlackBox, scratch);
    EXPECT_EQ(frame.storage, before);
    Yuv empty;
    const Box box{0, 0, 10, 10};
    hideInFrame(empty, std::span(&box, 1), Effect::Blur, scratch);  // must not touch null planes
}

TEST(FillPlaneRect, WritesBothBytesOfInterleavedSamplesInsideThePlane) {
    Yuv frame = busyFrame(20, 20, false);
    const YuvPlane& uv = frame.planes[1];
    const std::vector<uint8_t> before = frame.storage;
    const size_t offset = size_t(uv.data - frame.storage.data());
    const uint8_t value[2] = {11, 22};
    // The box is in the plane's own samples. Starts round down, ends round up and the rest is cut
    // to the 10 x 10 plane: x -3..4.2 fills columns 0 to 4, y 8.5..30 fills rows 8 and 9. Ends are
    // not made even here.
    fillPlaneRect(uv, {-3, 8.5f, 4.2f, 30}, value, 2);
    for (int32_t y = 0; y < uv.height; ++y)
        for (int32_t x = 0; x < uv.width; ++x) {
            const bool inside = x < 5 && y >= 8;
            if (inside) {
                ASSERT_EQ(sample(uv, x, y, 0), 11);
                ASSERT_EQ(sample(uv, x, y, 1), 22);
            } else {
                for (int32_t b = 0; b < 2; ++b)
                    ASSERT_EQ(sample(uv, x, y, b), before[offset + size_t(y) * uv.stride + 2 * x + b]) << x << "," << y;
            }
        }
}

namespace {

// A smooth 10-bit gradient and the same picture cut to 8 bits.
void gradientFrames(Yuv& deep, Yuv& shallow, int32_t w, int32_t h) {
    allocateYuv(deep, w, h, true, 10);
    allocateYuv(shallow, w, h, true);
    for (int p = 0; p < 3; ++p) {
        const YuvPlane& d = deep.planes[p];
        const YuvPlane& s = shallow.planes[p];
        for (int32_t y = 0; y < d.height; ++y)
            for (int32_t x = 0; x < d.width; ++x) {
                // At 256 x 160 luma peaks at 300 + 85 + 31 = 416 and chroma at 480 + 42 + 15 =
                // 537, well within 10 bits.
                const int32_t v = (p == 0 ? 300 : 480) + x / 3 + y / 5;
                // The stride counts bytes even for 16-bit samples, so the row offset is added
                // before the cast and x after it.
                reinterpret_cast<uint16_t*>(d.data + y * d.stride)[x] = uint16_t(v);
                s.data[y * s.stride + x] = uint8_t((v + 2) / 4);
            }
    }
}

uint16_t deepAt(const YuvPlane& p, int32_t x, int32_t y) {
    return reinterpret_cast<const uint16_t*>(p.data + y * p.stride)[x];
}

}  // namespace

// A 10-bit frame is hidden in 10 bits: blur and pixelate give what they give in 8
// bits, only finer (no 8-bit steps in the face), and nothing outside the box moves.
TEST(HideInFrame, TenBitFramesAreHiddenInTenBits) {
    const Box box{40, 20, 200, 140};
    for (Effect effect : {Effect::Blur, Effect::Pixelate}) {
        SCOPED_TRACE(int(effect));
        Yuv deep, shallow, before, unused;
        gradientFrames(deep, shallow, 256, 160);
        // The gradient depends only on size, so building it again gives the untouched original.
        gradientFrames(before, unused, 256, 160);
        EffectScratch scratch;
        hideInFrame(deep, std::span<const Box>(&box, 1), effect, scratch);
        hideInFrame(shallow, std::span<const Box>(&box, 1), effect, scratch);
        for (int p = 0; p < 3; ++p) {
            const YuvPlane& d = deep.planes[p];
            const YuvPlane& s = shallow.planes[p];
            const int32_t scale = p == 0 ? 1 : 2;
            int32_t worst = 0, offSteps = 0, changed = 0;
            for (int32_t y = 0; y < d.height; ++y)
                for (int32_t x = 0; x < d.width; ++x) {
                    const int32_t v = deepAt(d, x, y), was = deepAt(before.planes[p], x, y);
                    const bool inside = x >= box.x1 / scale && x < box.x2 / scale && y >= box.y1 / scale &&
                                        y < box.y2 / scale;
                    if (!inside) {
                        ASSERT_EQ(v, was) << "plane " << p << " at " << x << "," << y;
                        continue;
                    }
                    if (v != was) {
                        changed++;
                        // A result that had passed through 8 bits would be a multiple of 4 every
                        // time, so other values show that the finer steps survived.
                        offSteps += v % 4 != 0;
                    }
                    // Multiplying by 4 brings the 8-bit result to the 10-bit scale. Rounding alone
                    // already costs up to 2: 302 is stored as 76, which comes back as 304.
                    worst = std::max(worst, std::abs(v - 4 * int32_t(s.data[y * s.stride + x])));
                }
            EXPECT_GT(changed, 0) << "plane " << p;
            EXPECT_LE(worst, 8) << "plane " << p;  // two 8-bit steps: rounding, not another effect
            EXPECT_GT(offSteps, changed / 2) << "plane " << p << " moved in 8-bit steps";
        }
    }
    // The black box at 10 bits: video black 64, neutral chroma 512; full-range black 0.
    for (bool full : {false, true}) {
        Yuv deep, shallow;
        gradientFrames(deep, shallow, 64, 32);
        deep.fullRange = full;
        EffectScratch scratch;
        const Box small{8, 8, 24, 24};
        hideInFrame(deep, std::span<const Box>(&small, 1), Effect::BlackBox, scratch);
        EXPECT_EQ(deepAt(deep.planes[0], 10, 10), full ? 0 : 64);
        EXPECT_EQ(deepAt(deep.planes[1], 5, 5), 512);
        EXPECT_EQ(deepAt(deep.planes[2], 11, 11), 512);
        // Column 30 lies right of the box, which ends at 24, so the gradient's own 312 must still
        // be there.
        EXPECT_EQ(deepAt(deep.planes[0], 30, 10), 300 + 30 / 3 + 10 / 5);
    }
}
