#include "detect/picture_detect.h"

#include <gtest/gtest.h>

#include "detect/frame_detect.h"
#include "detect/merge_detections.h"
#include "detect/picture_scale.h"
#include "media/photo.h"
#include "tests/support/paths.h"

// ---- Pictures made from the portrait fixture ----------------------------------

static RgbImage loadFixture(const char* name) {
    RgbImage photo;
    Failure failure;
    EXPECT_TRUE(loadPhoto(sharedPath(std::string("testdata/photos/") + name), photo, failure)) << failure.sentence;
    return photo;
}

static RgbImage blank(int w, int h) {
    return RgbImage{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 128)};
}

static RgbImage scaled(const RgbImage& photo, int w, int h) {
    std::vector<uint8_t> bgr;
    resizeToBgr(photo, w, h, bgr);
    RgbImage out = blank(w, h);
    for (size_t i = 0; i < size_t(w) * size_t(h); i++) {
        out.pixels[4 * i] = bgr[3 * i + 2];
        out.pixels[4 * i + 1] = bgr[3 * i + 1];
        out.pixels[4 * i + 2] = bgr[3 * i];
    }
    return out;
}

static void paste(RgbImage& canvas, const RgbImage& part, int x0, int y0) {
    for (int y = 0; y < part.height; y++)
        std::copy_n(part.pixels.begin() + ptrdiff_t(y) * part.width * 4, part.width * 4,
                    canvas.pixels.begin() + (ptrdiff_t(y + y0) * canvas.width + x0) * 4);
}

// The portrait's face with some margin, 400 x 480; the face is about 243 pixels wide
// at 78..321, 71..399.
static const RgbImage& portrait() {
    static const RgbImage face = [] {
        const RgbImage photo = loadFixture("obama.jpg");
        RgbImage out = blank(400, 480);
        for (int y = 0; y < 480; y++)
            std::copy_n(photo.pixels.begin() + (ptrdiff_t(y + 20) * photo.width + 290) * 4, 400 * 4,
                        out.pixels.begin() + ptrdiff_t(y) * 400 * 4);
        return out;
    }();
    return face;
}

static std::vector<uint8_t> bgrOf(const RgbImage& photo) {
    std::vector<uint8_t> bgr;
    resizeToBgr(photo, photo.width, photo.height, bgr);
    return bgr;
}

static bool contains(const Detection& d, float x, float y) { return d.x1 < x && x < d.x2 && d.y1 < y && y < d.y2; }

// ---- Sizes, tiles, merging -------------------------------------------------------

TEST(PictureDetect, PhotoSizes) {
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {500, {500}}, {639, {639}}, {640, {640}}, {1000, {640, 1000}}, {1920, {640, 1920}},
        {1921, {640, 1920, 1921}}, {5000, {640, 1920, 3072}},
    };
    for (const auto& [side, sizes] : cases) EXPECT_EQ(photoSizes(side), sizes) << side;
}

TEST(PictureDetect, TilesAboveTheMemoryEstimate) {
    // 5000 x 4000 at 3072: 3072 x 2458, 887,954,432 bytes, searched whole.
    EXPECT_FALSE(needsTiles(5000, 4000, 3072, 2458));
    // 10000 x 7500 at 3072: 3072 x 2304, 1,057,334,016 bytes, tiles.
    EXPECT_TRUE(needsTiles(10000, 7500, 3072, 2304));
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {3072, {0, 1344, 1472}}, {2304, {0, 704}}, {1600, {0}}, {1601, {0}}, {1700, {0, 96}},
        {2944, {0, 1344}},  // the aligned end is 1344 already
        {4500, {0, 1344, 2688, 2880}},
    };
    for (const auto& [extent, offsets] : cases) EXPECT_EQ(tileOffsets(extent), offsets) << extent;
}

TEST(PictureDetect, SameFaceThresholds) {
    const Detection base{0, 0, 100, 100, 0.9f, -1};
    // Same height, shifted: overlap = 100 (100 - s) / (100 (100 + s)).
    EXPECT_TRUE(sameFace(base, Detection{52.6f, 0, 152.6f, 100, 0.9f, -1}));   // 0.31
    EXPECT_FALSE(sameFace(base, Detection{55.0f, 0, 155.0f, 100, 0.9f, -1}));  // 0.29
    EXPECT_FALSE(sameFace(base, Detection{100, 0, 200, 100, 0.9f, -1}));       // touching
    // A small box 70 % inside the large one: same face only while it scores below 0.8.
    const Detection small79{72, 10, 112, 50, 0.79f, -1}, small80{72, 10, 112, 50, 0.8f, -1};
    EXPECT_TRUE(sameFace(base, small79));
    EXPECT_TRUE(sameFace(small79, base));
    EXPECT_FALSE(sameFace(base, small80));
    EXPECT_FALSE(sameFace(small80, base));
}

TEST(PictureDetect, MergingKeepsOneBoxPerFace) {
    auto merged = [](std::vector<Detection> list) { return mergeDetections(list); };
    // Overlap 0.31 merges into the higher score; 0.29 keeps both.
    {
        auto out = merged({{0, 0, 100, 100, 0.7f, 1}, {52.6f, 0, 152.6f, 100, 0.9f, 2}});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].tag, 2);
        EXPECT_EQ(merged({{0, 0, 100, 100, 0.7f, 1}, {55, 0, 155, 100, 0.9f, 2}}).size(), 2u);
    }
    // A nested box: the larger box survives, with the better-scored entry's score.
    {
        auto out = merged({{72, 10, 112, 50, 0.79f, 1}, {0, 0, 100, 100, 0.6f, 2}});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x2, 100);
        EXPECT_EQ(out[0].score, 0.79f);
        EXPECT_EQ(out[0].tag, 2);
        EXPECT_EQ(merged({{72, 10, 112, 50, 0.8f, 1}, {0, 0, 100, 100, 0.6f, 2}}).size(), 2u);
    }
    // One wide box enlarges two separate boxes, which the second pass folds into one.
    {
        auto out = merged({{0, 0, 10, 10, 0.79f, 1}, {20, 0, 30, 10, 0.78f, 2}, {0, 0, 30, 10, 0.6f, 3}});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].score, 0.79f);
        EXPECT_EQ(out[0].x2, 30);
    }
    // Weak and empty detections go; the rest come out best first.
    {
        auto out = merged({{0, 0, 10, 10, 0.49f, 1}, {0, 0, 0, 10, 0.9f, 2}, {50, 0, 60, 10, 0.6f, 3},
                           {0, 5, 10, 5, 0.9f, 4}, {90, 0, 99, 10, 0.7f, 5}});
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].tag, 5);
        EXPECT_EQ(out[1].tag, 3);
    }
    // A face found upright and turned is one: the better-scored search's box and
    // turn stand, and a larger box found at another turn is not taken.
    for (int32_t turn : {90, 270}) {
        Detection upright{72, 10, 112, 50, 0.79f, 1, 0}, turned{0, 0, 100, 100, 0.6f, 2, turn};
        auto out = merged({upright, turned});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x2, 112);
        EXPECT_EQ(out[0].turn, 0);
        upright.score = 0.6f, turned.score = 0.79f;
        out = merged({upright, turned});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x2, 100);
        EXPECT_EQ(out[0].turn, turn);
    }
}

// ---- The network at work ---------------------------------------------------------

TEST(PictureDetect, WidthRuleByPositionAmongSizes) {
    // Faces about 273, 61 and 15 pixels wide on one picture.
    RgbImage canvas = blank(660, 560);
    paste(canvas, scaled(portrait(), 460, 552), 0, 0);
    paste(canvas, scaled(portrait(), 100, 120), 470, 0);
    paste(canvas, scaled(portrait(), 28, 33), 600, 200);
    const std::vector<uint8_t> bgr = bgrOf(canvas);
    const std::pair<float, float> centres[] = {{230, 270}, {520, 55}, {612, 216}};
    struct Case {
        bool notFirst, notLast;
        bool big, medium, tiny;
    };
    const Case cases[] = {
        {false, false, true, true, true},   // only size: all
        {false, true, true, true, false},   // first of several: 20 or wider
        {true, true, false, true, false},   // between: 20 to 224
        {true, false, false, true, true},   // last of several: up to 224
    };
    std::vector<Detection> atOne;  // the only-size search at scale 1
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notFirst << c.notLast);
        std::vector<Detection> faces;
        collectFaces(bgr.data(), canvas.width, canvas.height, canvas.width * 3, 1.0f, c.notFirst, c.notLast, faces);
        const bool expected[] = {c.big, c.medium, c.tiny};
        for (int k = 0; k < 3; k++) {
            const auto [x, y] = centres[k];
            const bool found = std::any_of(faces.begin(), faces.end(), [&](const Detection& d) { return contains(d, x, y); });
            EXPECT_EQ(found, expected[k]) << k;
        }
        for (const Detection& d : faces) {
            EXPECT_GE(d.score, 0.5f);
            EXPECT_EQ(d.tag, -1);
        }
        if (!c.notFirst && !c.notLast) atOne = faces;
    }
    // Faces come back in full-size pixels: at scale 0.5 every coordinate doubles.
    std::vector<Detection> atHalf;
    collectFaces(bgr.data(), canvas.width, canvas.height, canvas.width * 3, 0.5f, false, false, atHalf);
    ASSERT_GE(atOne.size(), 3u);
    ASSERT_EQ(atOne.size(), atHalf.size());
    for (size_t i = 0; i < atOne.size(); i++) {
        EXPECT_EQ(atHalf[i].x1, 2 * atOne[i].x1);
        EXPECT_EQ(atHalf[i].y2, 2 * atOne[i].y2);
    }
}

TEST(PictureDetect, TilesLeaveCutFacesToTheirNeighbour) {
    // 1700 x 400: tiles at x 0 (1600 wide) and 96 (1604 wide). One face is cut by the
    // first tile's right edge, one by the second tile's left edge; each is whole in
    // the other tile, so each must come back exactly once, before any merging.
    RgbImage canvas = blank(1700, 400);
    const RgbImage face = scaled(portrait(), 240, 288);  // face about 146 wide at 47..193
    paste(canvas, face, 1500 - 47, 40);                  // face 1500..1646 crosses x = 1600
    paste(canvas, face, 60 - 47, 60);                    // face 60..206 crosses x = 96
    const std::vector<uint8_t> bgr = bgrOf(canvas);
    std::vector<Detection> faces;
    collectTileFaces(bgr.data(), canvas.width, canvas.height, 1.0f, false, faces);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(std::count_if(faces.begin(), faces.end(), [](const Detection& d) { return contains(d, 1573, 181); }), 1);
    EXPECT_EQ(std::count_if(faces.begin(), faces.end(), [](const Detection& d) { return contains(d, 133, 201); }), 1);
}

TEST(PictureDetect, PhotosFindTheirFaces) {
    struct Case {
        const char* file;
        std::vector<std::pair<float, float>> centres;  // a point inside each face
    };
    const Case cases[] = {
        {"obama.jpg", {{490, 255}}},               // its 243-pixel face is left to the 640 search
        {"two_people.jpg", {{308, 122}, {861, 150}}},
        {"32bit.png", {{338, 430}}},               // RGBA
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<Detection> faces = detectPicture(loadFixture(c.file), true);
        ASSERT_EQ(faces.size(), c.centres.size());
        for (const auto& [x, y] : c.centres)
            EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [&](const Detection& d) { return contains(d, x, y); }));
        for (size_t i = 1; i < faces.size(); i++) EXPECT_GE(faces[i - 1].score, faces[i].score);
    }
}

TEST(PictureDetect, CrowdPhotoMergesToOneBoxPerFace) {
    const std::vector<Detection> faces = detectPicture(loadFixture("cnnresult.png"), true);
    EXPECT_GE(faces.size(), 30u);
    for (size_t i = 0; i < faces.size(); i++)
        for (size_t j = i + 1; j < faces.size(); j++) EXPECT_FALSE(sameFace(faces[i], faces[j])) << i << " " << j;
}

TEST(PictureDetect, EmptyOrShortPhotosFindNothing) {
    EXPECT_TRUE(detectPicture(RgbImage{}, true).empty());
    RgbImage shortData = blank(64, 64);
    shortData.pixels.resize(64 * 64 * 4 - 1);
    EXPECT_TRUE(detectPicture(shortData, true).empty());
}

// ---- Frames ----------------------------------------------------------------------

// The photo as a limited-range NV12 frame, stored turned a quarter counter-clockwise,
// as a phone stores a portrait clip that must be shown turned 90 degrees clockwise.
static Yuv sidewaysFrame(const RgbImage& photo) {
    Yuv f;
    const int w = photo.height, h = photo.width;  // stored size
    allocateYuv(f, w, h, false);
    auto rgbAt = [&](int x, int y, int c) {  // stored (x, y) shows at upright (h - 1 - y, x)
        return float(photo.pixels[(size_t(x) * photo.width + size_t(h - 1 - y)) * 4 + size_t(c)]);
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float r = rgbAt(x, y, 0), g = rgbAt(x, y, 1), b = rgbAt(x, y, 2);
            f.planes[0].data[y * w + x] = uint8_t(16.5f + (0.2126f * r + 0.7152f * g + 0.0722f * b) * 219 / 255);
            if (x % 2 == 0 && y % 2 == 0) {
                uint8_t* uv = f.planes[1].data + (y / 2) * f.planes[1].stride + x;
                uv[0] = uint8_t(std::clamp(128.5f + (b - (0.2126f * r + 0.7152f * g + 0.0722f * b)) / 1.8556f * 224 / 255, 0.f, 255.f));
                uv[1] = uint8_t(std::clamp(128.5f + (r - (0.2126f * r + 0.7152f * g + 0.0722f * b)) / 1.5748f * 224 / 255, 0.f, 255.f));
            }
        }
    return f;
}

TEST(FrameDetect, TurnedFrameFindsTheFaceUpright) {
    const RgbImage upright = scaled(portrait(), 300, 360);  // face about 182 wide at 58..241, 53..299
    const Yuv frame = sidewaysFrame(upright);
    std::vector<Detection> faces;
    std::vector<uint8_t> picture;
    int32_t pw = -1, ph = -1;
    float scale = 0;
    detectFrame(frame, 90, faces, picture, pw, ph, scale, true, false);
    EXPECT_EQ(pw, 300);
    EXPECT_EQ(ph, 360);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(picture.size(), size_t(300 * 360 * 3));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(contains(faces[0], 150, 176));
    EXPECT_NEAR(faces[0].x2 - faces[0].x1, 182, 30);
}

TEST(FrameDetect, SizesAndTheKeptPicture) {
    struct Case {
        int w, h, rotation;
        bool allScales;
        int pw, ph;
        float scale;
    };
    const Case cases[] = {
        {1000, 600, 90, false, 384, 640, 0.64f},  // 640 only
        {1000, 600, 90, true, 600, 1000, 1.0f},   // then min(1000, 1920)
        {2400, 400, 0, true, 1920, 320, 0.8f},
        {800, 450, 180, true, 800, 450, 1.0f},    // 800 and below: its own size only
        {2, 2, 0, true, 2, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.rotation << " " << c.allScales);
        Yuv frame;
        allocateYuv(frame, c.w, c.h, false);
        std::vector<Detection> faces{{1, 1, 2, 2, 0.9f, 0}};
        std::vector<uint8_t> picture;
        int32_t pw = 0, ph = 0;
        float scale = 0;
        detectFrame(frame, c.rotation, faces, picture, pw, ph, scale, c.allScales, false);
        EXPECT_TRUE(faces.empty());
        EXPECT_EQ(pw, c.pw);
        EXPECT_EQ(ph, c.ph);
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_EQ(picture.size(), size_t(c.pw) * size_t(c.ph) * 3);
    }
    // A frame one pixel high has nothing to search.
    Yuv line;
    allocateYuv(line, 64, 1, false);
    std::vector<Detection> faces{{1, 1, 2, 2, 0.9f, 0}};
    std::vector<uint8_t> picture(10);
    int32_t pw = 5, ph = 5;
    float scale = 0.5f;
    detectFrame(line, 0, faces, picture, pw, ph, scale, true, false);
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(pw, 0);
    EXPECT_EQ(ph, 0);
    EXPECT_EQ(scale, 1.0f);
}
