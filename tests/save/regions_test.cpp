/*
 * A time picks the nearest scanned frame, that frame's face boxes lose the kept tracks, hand-drawn
 * boxes are enlarged and added, and the result is turned or scaled to fit the picture before it is
 * blacked out. The early tests check single links of that path with hand-worked numbers; the later
 * ones run it on small flat-coloured pictures and probe pixels inside and outside the boxes. Keep
 * lists are indexed by track number.
 */
#include <gtest/gtest.h>

#include "track/frame_orientation.h"
#include "save/hide_frame_step.h"
#include "save/photo_hiding.h"
#include "save/regions_at.h"
#include "save/render_preview.h"

namespace {

// The gaps between the times differ, so a lookup that assumed a steady frame rate would fail. Each
// box has its own x1, which shows which region came back.
ScanResult threeFrames() {
    ScanResult r;
    r.displayWidth = 64;
    r.displayHeight = 48;
    r.frameWidth = 64;
    r.frameHeight = 48;
    r.frameTimes = {1000, 2000, 4000};
    r.regions.resize(3);
    r.regions[0] = {Region{Box{0, 0, 10, 10}, 0}};
    r.regions[1] = {Region{Box{1, 1, 11, 11}, 0}, Region{Box{20, 20, 30, 30}, 1}, Region{Box{5, 5, 6, 6}, 7}};
    r.regions[2] = {Region{Box{2, 2, 12, 12}, 1}};
    return r;
}

}  // namespace

TEST(NearestFrame, TiesGoEarlierAndEndsClamp) {
    std::vector<int64_t> times = {1000, 2000, 4000};
    // The midpoints 1500 and 3000 go to the earlier frame, one unit more to the later. The INT64
    // ends catch a plain subtraction of times, which would overflow.
    struct Case {
        int64_t t;
        int32_t frame;
    } cases[] = {{-5, 0}, {1000, 0}, {1500, 0}, {1501, 1}, {2000, 1}, {3000, 1}, {3001, 2}, {9000, 2},
                 {INT64_MIN, 0}, {INT64_MAX, 2}};
    for (const Case& c : cases) EXPECT_EQ(nearestFrame(times, c.t), c.frame) << c.t;
    // With no frames there is no index to clamp to, so a caller has to handle -1 before indexing.
    EXPECT_EQ(nearestFrame({}, 0), -1);
}

TEST(RegionsAt, KeptFacesAreLeftOutInEveryFrame) {
    ScanResult r = threeFrames();
    // The stale box proves that the list is replaced, not appended to.
    std::vector<Box> out = {Box{9, 9, 9, 9}};
    // Track 0 kept; track 7 has no keep byte, so it is always hidden.
    std::vector<uint8_t> keep = {1, 0};
    regionsAt(r, 1500, keep, out);
    EXPECT_TRUE(out.empty()) << "halfway between frames 0 and 1 is frame 0, whose only face is kept";
    // 2100 is nearest to frame 1. Track 0 is dropped; tracks 1 and 7 come back in scan order.
    regionsAt(r, 2100, keep, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].x1, 20);
    EXPECT_FLOAT_EQ(out[1].x1, 5);

    ScanResult empty;
    regionsAt(empty, 0, keep, out);
    EXPECT_TRUE(out.empty());
    // This box covers frame 0, so it would show up if the -1 for no frames were clamped to 0.
    std::vector<Drawn> drawn = {Drawn{0, {Box{0, 0, 10, 10}}}};
    boxesToHideAt(empty, 0, keep, drawn, out);
    EXPECT_TRUE(out.empty()) << "no scanned frames: nothing at all";
}

TEST(AddDrawnBoxes, FramesAndEnlargement) {
    // The number is the first box's frame, and each later box belongs to the next frame. Boxes
    // grow to 1.2 times their size about the centre: a width of 100 gains 10 on each side, a
    // height of 50 gains 5.
    std::vector<Drawn> drawn = {
        Drawn{10, {Box{100, 100, 200, 150}, Box{5, 0, 5, 10}, Box{0, 0, 10, 10}}},  // 100 x 50, empty, 10 x 10
        Drawn{-2, {Box{0, 0, 1, 1}, Box{0, 0, 1, 1}, Box{40, 40, 50, 50}}},
    };
    std::vector<Box> out;
    addDrawnBoxes(drawn, 10, out);
    ASSERT_EQ(out.size(), 1u) << "the second box's range ended at frame 0";
    EXPECT_FLOAT_EQ(out[0].x1, 90);
    EXPECT_FLOAT_EQ(out[0].y1, 95);
    EXPECT_FLOAT_EQ(out[0].x2, 210);
    EXPECT_FLOAT_EQ(out[0].y2, 155);
    out.clear();
    addDrawnBoxes(drawn, 11, out);
    EXPECT_TRUE(out.empty()) << "x1 >= x2 means no box in that frame";
    addDrawnBoxes(drawn, 9, out);
    EXPECT_TRUE(out.empty());
    // The second range starts at -2, so frame 0 is index 0 - (-2) = 2, the box from 40 to 50.
    addDrawnBoxes(drawn, 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].x1, 39);

    // A photo asks for frame 0: a box whose first frame is 2 does not exist there.
    ScanResult photo;
    photo.isPhoto = 1;
    photo.frameTimes = {0};
    photo.regions.resize(1);
    boxesToHideAt(photo, 0, {}, {Drawn{2, {Box{0, 0, 10, 10}}}, Drawn{0, {Box{0, 0, 10, 10}}}}, out);
    ASSERT_EQ(out.size(), 1u);
    // Enlarging does not clip to the picture, so later steps must accept coordinates below zero.
    EXPECT_FLOAT_EQ(out[0].x1, -1);
}

TEST(DisplayToFrame, EveryRotationAndBack) {
    // A 1920 x 1080 decoded frame; for 90 and 270 the upright picture is 1080 x 1920.
    Box upright{100, 200, 300, 400};
    // At 90 degrees frame x is upright y and frame y is 1080 minus upright x, so x 100 to 300
    // becomes y 780 to 980, with the ends swapped to keep y1 below y2. An angle that is no quarter
    // turn leaves the box alone.
    struct Case {
        int32_t rotation;
        Box frame;
    } cases[] = {{0, {100, 200, 300, 400}},
                 {90, {200, 780, 400, 980}},
                 {180, {1620, 680, 1820, 880}},
                 {270, {1520, 100, 1720, 300}},
                 {45, {100, 200, 300, 400}}};
    for (const Case& c : cases) {
        Box b = displayToFrame(upright, c.rotation, 1920, 1080);
        EXPECT_FLOAT_EQ(b.x1, c.frame.x1) << c.rotation;
        EXPECT_FLOAT_EQ(b.y1, c.frame.y1) << c.rotation;
        EXPECT_FLOAT_EQ(b.x2, c.frame.x2) << c.rotation;
        EXPECT_FLOAT_EQ(b.y2, c.frame.y2) << c.rotation;
        Box back = frameToDisplay(c.frame, c.rotation, 1920, 1080);
        EXPECT_FLOAT_EQ(back.x1, upright.x1) << c.rotation;
        EXPECT_FLOAT_EQ(back.y1, upright.y1) << c.rotation;
        EXPECT_FLOAT_EQ(back.x2, upright.x2) << c.rotation;
        EXPECT_FLOAT_EQ(back.y2, upright.y2) << c.rotation;
    }
}

TEST(HideFacesInFrame, BlacksOutInFrameOrientation) {
    // Decoded 64 x 48, turned 90 degrees: the upright picture is 48 x 64.
    ScanResult r;
    r.rotation = 90;
    r.frameWidth = 64, r.frameHeight = 48;
    r.displayWidth = 48, r.displayHeight = 64;
    r.frameTimes = {0, 400000};
    r.regions = {{Region{Box{4, 8, 12, 20}, 0}, Region{Box{30, 40, 40, 50}, 1}}, {}};
    Yuv frame;
    allocateYuv(frame, 64, 48, false);
    std::fill(frame.storage.begin(), frame.storage.end(), 100);

    HideFrameState state;
    std::vector<Drawn> drawn;
    ASSERT_TRUE(hideFacesInFrame(frame, 10, r, {0, 1}, drawn, Effect::BlackBox, state));
    // Track 0's upright box (4, 8, 12, 20) is (8, 36, 20, 44) in the frame; track 1 is kept.
    auto y = [&](int32_t x, int32_t row) { return frame.planes[0].data[row * frame.planes[0].stride + x]; };
    // Luma 16 is black in limited-range video. The right and bottom edges are exclusive, so (19,
    // 43) is the last pixel inside.
    EXPECT_EQ(y(10, 40), 16);
    EXPECT_EQ(y(19, 43), 16);
    EXPECT_EQ(y(21, 40), 100);
    EXPECT_EQ(y(10, 34), 100);
    EXPECT_EQ(y(45, 10), 100) << "kept face";
    ASSERT_EQ(state.boxes.size(), 1u);

    // A later frame nearest to scanned frame 1 hides nothing but the drawn box.
    drawn.push_back(Drawn{1, {Box{0, 0, 10, 10}}});
    std::fill(frame.storage.begin(), frame.storage.end(), 100);
    // 390000 is nearest to 400000, so the drawn box for frame 1 applies. It reaches past the left
    // and bottom edges of the frame, so painting has to clip it.
    ASSERT_TRUE(hideFacesInFrame(frame, 390000, r, {}, drawn, Effect::BlackBox, state));
    ASSERT_EQ(state.boxes.size(), 1u);
    // Upright (-1, -1, 11, 11) is frame x -1..11, y 37..49; track 0's box is gone.
    EXPECT_EQ(y(2, 45), 16);
    EXPECT_EQ(y(15, 40), 100);
}

TEST(HidePhotoCopy, BoxesFollowThePictureSize) {
    ScanResult r;
    r.isPhoto = 1;
    r.displayWidth = 40, r.displayHeight = 20;
    r.frameTimes = {0};
    r.regions = {{Region{Box{20, 0, 30, 10}, 0}}};
    std::vector<Drawn> drawn = {Drawn{0, {Box{1, 11, 6, 16}}}};  // 1.2 times: (0.5, 10.5, 6.5, 16.5)
    EffectScratch scratch;
    RgbImage out;
    auto red = [&](int32_t x, int32_t y) { return out.pixels[((size_t)y * out.width + x) * 4]; };

    RgbImage preview{20, 10, std::vector<uint8_t>(20 * 10 * 4, 100)};  // half size
    // Boxes are in the 40 x 20 display size and are halved here: the face becomes (10, 0, 15, 5),
    // which leaves (15, 5) just outside, and the drawn box becomes (0.25, 5.25, 3.25, 8.25).
    hidePhotoCopy(preview, r, {}, drawn, Effect::BlackBox, scratch, out);
    EXPECT_EQ(red(12, 2), 0);
    EXPECT_EQ(red(15, 5), 100);
    EXPECT_EQ(red(1, 7), 0);
    EXPECT_EQ(out.pixels[3], 100) << "alpha untouched";
    EXPECT_EQ(preview.pixels[(2 * 20 + 12) * 4], 100) << "the source stays as it was";

    RgbImage full{40, 20, std::vector<uint8_t>(40 * 20 * 4, 100)};
    // The output still has the preview's size from the call above, so it must be resized as well
    // as refilled.
    hidePhotoCopy(full, r, {1}, drawn, Effect::BlackBox, scratch, out);
    EXPECT_EQ(red(25, 5), 100) << "kept face";
    EXPECT_EQ(red(3, 13), 0);
}

TEST(RenderPreviewFrame, UprightAtPreviewSizeWithFacesHidden) {
    // Stored 32 x 16 and turned 90 degrees: upright 16 x 32, previewed at 8 x 16.
    ScanResult r;
    r.rotation = 90;
    r.frameWidth = 32, r.frameHeight = 16;
    r.displayWidth = 16, r.displayHeight = 32;
    r.frameTimes = {0};
    r.regions = {{Region{Box{0, 0, 8, 8}, 0}, Region{Box{8, 16, 16, 24}, 1}}};
    Yuv frame;
    allocateYuv(frame, 32, 16, false);
    // Luma comes first in the storage; chroma of 128 is neutral, so the picture is an even light
    // grey.
    std::fill(frame.storage.begin(), frame.storage.begin() + 32 * 16, 200);
    std::fill(frame.storage.begin() + 32 * 16, frame.storage.end(), 128);

    std::vector<uint8_t> rgba;
    EffectScratch scratch;
    renderPreviewFrame(frame, 0, r, Effect::BlackBox, {0, 1}, {}, 8, 16, rgba, scratch);
    ASSERT_EQ(rgba.size(), 8u * 16 * 4);
    auto px = [&](int32_t x, int32_t y) { return &rgba[((size_t)y * 8 + x) * 4]; };
    EXPECT_EQ(px(1, 1)[0], 0) << "track 0 at (0, 0, 4, 4) in the preview";
    EXPECT_EQ(px(3, 3)[2], 0);
    EXPECT_EQ(px(1, 1)[3], 255);
    EXPECT_GT(px(5, 5)[0], 150) << "outside every box the frame shows";
    // Track 1 would cover (4, 8, 8, 12) in the preview, so this pixel would be black if its keep
    // byte were ignored.
    EXPECT_GT(px(5, 9)[0], 150) << "track 1 is kept";
}
