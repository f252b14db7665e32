/*
 * Checks how face thumbnails are cut from a picture, kept with their tracks, thinned out and
 * turned. The crop tests use a synthetic picture whose red and green bytes hold the column and
 * row, so an output pixel tells which source pixel it came from. The later tests run the chain in
 * order: detections become tracks, tracks get thumbnail indices, and compaction then renumbers
 * those indices in both tracks and faces. The last test works on a bare buffer with marked
 * corners.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "track/finish_tracks.h"
#include "track/photo_tracks.h"
#include "track/thumbnail.h"

namespace {

// A picture whose pixel (x, y) is (x, y, 200) in RGB, stored as BGR (3) or RGBA (4).
std::vector<uint8_t> gradient(int32_t w, int32_t h, int32_t channels) {
    std::vector<uint8_t> p((size_t)w * h * channels);
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            // The coordinates are cut to a byte when stored, so they repeat after 255. In the 600
            // px picture, tests must therefore sample columns and rows below 256 to tell positions
            // apart.
            uint8_t* q = &p[((size_t)y * w + x) * channels];
            uint8_t rgb[3] = {(uint8_t)x, (uint8_t)y, 200};
            if (channels == 3) q[0] = rgb[2], q[1] = rgb[1], q[2] = rgb[0];
            else q[0] = rgb[0], q[1] = rgb[1], q[2] = rgb[2], q[3] = 9;
        }
    }
    return p;
}

// Thumbnails are 96 pixels wide with 4 bytes each, row after row. The pointer goes into t, so it
// is valid only until t is resized or refilled.
const uint8_t* pixel(const std::vector<uint8_t>& t, int32_t c, int32_t r) { return &t[((size_t)r * 96 + c) * 4]; }

}  // namespace

TEST(MakeThumbnail, CropShiftsInsideThePictureAndKeepsColourOrder) {
    // 240 x 240 picture; a 60 px face at the top-left corner: the crop (96 px) would start
    // at -18 and is moved to 0, so the thumbnail is the picture's top-left 96 x 96, 1:1.
    for (int32_t channels : {3, 4}) {
        std::vector<uint8_t> pic = gradient(240, 240, channels);
        std::vector<uint8_t> t;
        makeThumbnail(pic.data(), 240, 240, channels, 1.0f, Box{0, 0, 60, 60}, t);
        ASSERT_EQ(t.size(), 36864u);
        for (auto [c, r] : {std::pair{0, 0}, std::pair{95, 10}, std::pair{40, 95}}) {
            const uint8_t* p = pixel(t, c, r);
            EXPECT_EQ(p[0], c) << channels;
            EXPECT_EQ(p[1], r) << channels;
            EXPECT_EQ(p[2], 200) << channels;
            // The four-channel source holds 9 in its fourth byte, so 255 here shows that alpha is
            // set and not copied.
            EXPECT_EQ(p[3], 255) << channels;
        }
    }
}

TEST(MakeThumbnail, AveragesLargeCropsAndScalesBoxes) {
    // Box units twice the picture's pixels: a 120-unit box is a 384 px crop, k = 4 samples a side.
    std::vector<uint8_t> pic = gradient(600, 600, 3);
    std::vector<uint8_t> t;
    makeThumbnail(pic.data(), 600, 600, 3, 2.0f, Box{100, 100, 220, 220}, t);
    // Crop origin 2 * 160 - 192 = 128; output column 0 averages columns 128..131 = 129.5 -> 130 (rounded up).
    EXPECT_EQ(pixel(t, 0, 0)[0], 130);
    EXPECT_EQ(pixel(t, 0, 0)[1], 130);
    // Column 10 starts at 128 + 10 * 4 = 168 and averages 168..171 = 169.5, rounded up to 170.
    EXPECT_EQ(pixel(t, 10, 0)[0], 170);
}

TEST(MakeThumbnail, GreyOutsideASmallPictureAndForBadInput) {
    std::vector<uint8_t> pic = gradient(40, 40, 4);
    std::vector<uint8_t> t;
    // Crop of 64 px centred on a 40 px picture: 12 px of grey on each side.
    makeThumbnail(pic.data(), 40, 40, 4, 1.0f, Box{0, 0, 40, 40}, t);
    // The crop runs from -12 to 52 at 64 / 96 source px per column, so the picture covers only
    // output columns 18 to 77. Columns 0 and 95 fall in the grey.
    EXPECT_EQ(pixel(t, 0, 50)[0], 128);
    EXPECT_EQ(pixel(t, 95, 50)[2], 128);
    EXPECT_EQ(pixel(t, 48, 48)[0], 20);  // column floor(-12 + 48.5 * 64 / 96)
    EXPECT_EQ(pixel(t, 48, 48)[2], 200);

    struct Case {
        const uint8_t* pixels;
        int32_t channels;
        Box box;
    } bad[] = {{pic.data(), 1, Box{0, 0, 40, 40}}, {nullptr, 4, Box{0, 0, 40, 40}}, {pic.data(), 4, Box{5, 5, 5, 5}}};
    // On the first pass t still holds the previous thumbnail, with 20 in the red byte tested
    // below, so 128 proves that a rejected input overwrites old content.
    for (const Case& c : bad) {
        makeThumbnail(c.pixels, 40, 40, c.channels, 1.0f, c.box, t);
        ASSERT_EQ(t.size(), 36864u);
        EXPECT_EQ(pixel(t, 48, 48)[0], 128);
        EXPECT_EQ(pixel(t, 48, 48)[3], 255);
    }
}

TEST(Thumbnails, TakenForNewBestDetectionsAndCompactedToTheGrid) {
    TrackLinker linker = makeTrackLinker(30, 1920, 1080);
    std::vector<std::vector<uint8_t>> thumbnails;
    std::vector<uint8_t> pic = gradient(200, 200, 3);
    std::vector<Detection> dets = {Detection{100, 100, 150, 150, 0.9f, 0}, Detection{300, 100, 310, 110, 0.9f, 0}};
    std::vector<int32_t> trackOf = linkFrame(linker, 0, dets, true);
    // linkFrame has to run first: trackOf gives the track of each detection. The height limit is
    // 0.02 * 1080 = 21.6, which the 50 px face passes.
    takeThumbnails(linker, thumbnails, 0, dets, trackOf, pic.data(), 200, 200, 0.25f, 0.02f * 1080);
    ASSERT_EQ(thumbnails.size(), 1u) << "the 10 px face is below 2 % of the height";
    EXPECT_EQ(linker.tracks[0].thumbnail, 0);
    EXPECT_EQ(linker.tracks[1].thumbnail, -1);

    // Same size but a lower score: quality is 50 * 0.5 = 25 against 50 * 0.9 = 45, so the track's
    // best detection stays the one on frame 0.
    dets = {Detection{102, 100, 152, 150, 0.5f, 0}};  // worse: no new thumbnail
    trackOf = linkFrame(linker, 1, dets, true);
    takeThumbnails(linker, thumbnails, 1, dets, trackOf, pic.data(), 200, 200, 0.25f, 0.02f * 1080);
    EXPECT_EQ(thumbnails.size(), 1u);

    ScanResult r;
    r.tracks = linker.tracks;
    r.thumbnails = thumbnails;
    r.thumbnails.push_back(std::vector<uint8_t>(10));  // wrong size: dropped
    // Points the second track at the 10-byte entry, so dropping that entry must reset this index
    // to -1 and not leave it dangling.
    r.tracks[1].thumbnail = 1;
    r.faces = {FaceItem{1, 0, 0, 2, 10, 1}, FaceItem{0, 0, 0, 2, 50, 0}};
    compactThumbnails(r);
    ASSERT_EQ(r.thumbnails.size(), 1u);
    EXPECT_EQ(r.faces[0].thumbnail, -1);
    EXPECT_EQ(r.faces[1].thumbnail, 0);
    EXPECT_EQ(r.tracks[0].thumbnail, 0);
    EXPECT_EQ(r.tracks[1].thumbnail, -1);
    EXPECT_EQ(r.thumbnails[0], thumbnails[0]);
}

TEST(PhotoTracks, OneTrackAndThumbnailPerDetection) {
    RgbImage photo{200, 100, gradient(200, 100, 4)};
    ScanResult r;
    r.isPhoto = 1;
    r.displayWidth = 200;
    r.displayHeight = 100;
    r.frameTimes = {0};
    r.segments = {0};
    addPhotoTracks(r, photo, {Detection{10, 10, 30, 40, 0.5f, 3}, Detection{100, 50, 110, 52, 0.8f, 4}});
    ASSERT_EQ(r.tracks.size(), 2u);
    EXPECT_EQ(r.tracks[0].frames, (std::vector<int32_t>{0}));
    EXPECT_EQ(r.tracks[1].tags, (std::vector<int32_t>{4}));
    EXPECT_FLOAT_EQ(r.tracks[0].bestQuality, std::sqrt(600.0f) * 0.5f);
    EXPECT_EQ(r.tracks[0].bestFrame, 0);
    ASSERT_EQ(r.thumbnails.size(), 2u) << "photos take a thumbnail whatever the face's height";
    EXPECT_EQ(r.tracks[1].thumbnail, 1);

    // finishTracks comes first because it settles which tracks become faces. The second detection
    // is 2 px high and gets no face, so compaction then drops its thumbnail although its size is
    // valid.
    finishTracks(r);
    compactThumbnails(r);
    ASSERT_EQ(r.faces.size(), 1u) << "2 px is below 3 % of 100";
    EXPECT_EQ(r.smallCount, 1);
    EXPECT_EQ(r.faces[0].thumbnail, 0);
    EXPECT_EQ(r.thumbnails.size(), 1u);
}

TEST(MakeThumbnail, TurnsWithTheFace) {
    // Each corner a colour of its own in the red byte: top left 1, top right 2,
    // bottom right 3, bottom left 4.
    std::vector<uint8_t> t(ThumbnailBytes, 0);
    const int32_t last = ThumbnailSide - 1;
    auto red = [&](const std::vector<uint8_t>& p, int32_t c, int32_t r) { return p[size_t(r * ThumbnailSide + c) * 4]; };
    auto set = [&](int32_t c, int32_t r, uint8_t v) { t[size_t(r * ThumbnailSide + c) * 4] = v; };
    set(0, 0, 1), set(last, 0, 2), set(last, last, 3), set(0, last, 4);
    // The turn is clockwise: at 90 the bottom left corner (4) moves to the top left and 1 to the
    // top right. Checking two corners also tells a turn from a mirror image. An angle that is no
    // multiple of 90, such as 45, leaves the picture as it was.
    struct Case {
        int32_t turn;
        uint8_t topLeft, topRight;
    } cases[] = {{0, 1, 2}, {90, 4, 1}, {180, 3, 4}, {270, 2, 3}, {45, 1, 2}};
    for (const Case& c : cases) {
        // turnThumbnail changes its argument in place, so each case starts from a fresh copy.
        std::vector<uint8_t> turned = t;
        turnThumbnail(turned, c.turn);
        EXPECT_EQ(red(turned, 0, 0), c.topLeft) << c.turn;
        EXPECT_EQ(red(turned, last, 0), c.topRight) << c.turn;
    }
}
