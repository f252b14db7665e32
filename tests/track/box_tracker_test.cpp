#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "track/box_tracker.h"

namespace {

// A grey picture with a textured square (a stand-in for a face) painted on it.
struct Picture {
    int32_t width, height;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h, uint8_t grey = 128) : width(w), height(h), bytes(size_t(w) * size_t(h), grey) {}
    YuvPlane plane() { return YuvPlane{bytes.data(), width, height, width, 1}; }
    uint8_t& at(int32_t x, int32_t y) { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
};

// side x side pixels of 6 x 6 blocks of random brightness.
std::vector<uint8_t> texture(int32_t side, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(40, 215);
    const int32_t blocks = (side + 5) / 6;
    std::vector<uint8_t> grid(size_t(blocks * blocks));
    for (uint8_t& v : grid) v = uint8_t(level(random));
    std::vector<uint8_t> out(size_t(side * side));
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++) out[size_t(y * side + x)] = grid[size_t((y / 6) * blocks + x / 6)];
    return out;
}

// Paints the texture with its top-left at (x, y); what falls outside the picture is lost.
void paint(Picture& p, const std::vector<uint8_t>& tex, int32_t side, int32_t x, int32_t y) {
    for (int32_t r = 0; r < side; r++)
        for (int32_t c = 0; c < side; c++)
            if (x + c >= 0 && x + c < p.width && y + r >= 0 && y + r < p.height)
                p.at(x + c, y + r) = tex[size_t(r * side + c)];
}

// Adds noise of the given spread, one value per 3 x 3 pixels so that the
// tracker's averaging over grid cells does not smooth it away.
void addNoise(Picture& p, int spread, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-spread, spread);
    const int32_t columns = (p.width + 2) / 3;
    std::vector<int> blocks(size_t(columns * ((p.height + 2) / 3)));
    for (int& v : blocks) v = noise(random);
    for (int32_t y = 0; y < p.height; y++)
        for (int32_t x = 0; x < p.width; x++)
            p.at(x, y) = uint8_t(std::clamp(int(p.at(x, y)) + blocks[size_t((y / 3) * columns + x / 3)], 0, 255));
}

constexpr int32_t kSide = 48;

Box squareAt(float x, float y) { return Box{x, y, x + kSide, y + kSide}; }

}  // namespace

TEST(SampleGrid, AveragesCellsAndClampsIntoThePlane) {
    Picture p(4, 2);
    const uint8_t values[] = {0, 10, 20, 30, 40, 50, 60, 70};
    std::copy(std::begin(values), std::end(values), p.bytes.begin());
    std::vector<float> grid;
    // Cells of 2 x 2 pixels average four samples each.
    sampleGrid(p.plane(), 0, 0, 2, 2, 2, 1, grid);
    EXPECT_EQ(grid, (std::vector<float>{25, 45}));
    // A grid reaching outside repeats the edge pixels.
    sampleGrid(p.plane(), -3, -3, 1, 1, 2, 1, grid);
    EXPECT_EQ(grid, (std::vector<float>{0, 0}));
    sampleGrid(p.plane(), 3, 1, 1, 1, 3, 2, grid);
    EXPECT_EQ(grid, (std::vector<float>{70, 70, 70, 70, 70, 70}));

    std::vector<float> values3 = {1, 2, 6};
    EXPECT_FLOAT_EQ(zeroMean(values3), std::sqrt(14.0f));
    EXPECT_EQ(values3, (std::vector<float>{-2, -1, 3}));
}

TEST(TrackerInit, RefusesWhatCantBeFollowed) {
    Picture textured(160, 120);
    paint(textured, texture(kSide, 1), kSide, 50, 40);
    Picture flat(160, 120);
    struct Case {
        const char* what;
        Picture* picture;
        Box box;
        bool ok;
        int32_t nx, ny;
    } cases[] = {
        {"a textured square", &textured, squareAt(50, 40), true, 32, 32},
        {"twice as wide", &textured, Box{40, 40, 136, 88}, true, 64, 32},
        {"narrow and tall: the longer side is capped", &textured, Box{60, 10, 66, 110}, true, 32, 64},
        {"3 pixels wide", &textured, Box{60, 40, 63, 88}, false, 0, 0},
        {"3 pixels high", &textured, Box{60, 40, 100, 43}, false, 0, 0},
        {"centre outside the picture", &textured, Box{140, 40, 190, 88}, false, 0, 0},
        {"nothing to see", &flat, squareAt(50, 40), false, 0, 0},
    };
    for (const Case& c : cases) {
        BoxTracker t;
        EXPECT_EQ(trackerInit(t, c.picture->plane(), c.box), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(t.nx, c.nx) << c.what;
            EXPECT_EQ(t.ny, c.ny) << c.what;
        }
    }
    BoxTracker t;
    EXPECT_FALSE(trackerInit(t, YuvPlane{}, squareAt(0, 0))) << "no picture";
}

TEST(TrackerStep, FollowsAMovingFaceAndStopsOnceItLeavesThePicture) {
    const std::vector<uint8_t> tex = texture(kSide, 2);
    auto frameWithFaceAt = [&](int32_t x, int32_t y) {
        Picture p(240, 160);
        addNoise(p, 6, uint32_t(x * 1000 + y));
        paint(p, tex, kSide, x, y);
        return p;
    };
    Picture first = frameWithFaceAt(20, 30);
    BoxTracker t;
    ASSERT_TRUE(trackerInit(t, first.plane(), squareAt(20, 30)));

    // 9 pixels right and 3 down a frame: the face's centre passes x = 240 on frame 22.
    int32_t steps = 0;
    for (int32_t k = 1; k <= 40; k++) {
        const int32_t x = 20 + 9 * k, y = 30 + 3 * k;
        Picture p = frameWithFaceAt(x, y);
        const bool goOn = trackerStep(t, p.plane());
        steps = k;
        const float centre = (t.box.x1 + t.box.x2) / 2;
        if (x + kSide <= 240) {
            // Wholly inside: found to within a grid cell (1.5 pixels).
            EXPECT_NEAR(t.box.x1, x, 2.0) << "frame " << k;
            EXPECT_NEAR(t.box.y1, y, 2.0) << "frame " << k;
            EXPECT_NEAR(t.box.x2 - t.box.x1, kSide, 3.0) << "frame " << k;
        }
        EXPECT_EQ(goOn, centre <= 240) << "frame " << k;
        if (!goOn) break;
    }
    EXPECT_GE(steps, 22);
    EXPECT_LE(steps, 23) << "following ends within a frame of the face's centre leaving";
}

TEST(TrackerStep, WeakMatchesKeepThePredictionUntilTooManyInARow) {
    const std::vector<uint8_t> tex = texture(kSide, 3);
    Picture first(200, 140);
    paint(first, tex, kSide, 60, 40);
    BoxTracker t;
    ASSERT_TRUE(trackerInit(t, first.plane(), squareAt(60, 40)));
    t.maxMisses = 3;
    // The face moves once, so the tracker has a motion to carry on.
    Picture moved(200, 140);
    paint(moved, tex, kSide, 66, 40);
    ASSERT_TRUE(trackerStep(t, moved.plane()));
    ASSERT_NEAR(t.box.x1, 66, 2.0);
    const float vx = t.velocity[0];
    ASSERT_GT(vx, 1.0f);

    // Then it is gone: the box drifts on with its fading motion.
    Picture empty(200, 140);
    addNoise(empty, 40, 9);
    float x = t.box.x1, v = vx;
    for (int32_t k = 1; k <= 3; k++) {
        const bool goOn = trackerStep(t, empty.plane());
        x += v;
        v *= 0.8f;
        EXPECT_NEAR(t.box.x1, x, 0.01) << "miss " << k;
        EXPECT_EQ(t.misses, k);
        EXPECT_EQ(goOn, k < 3) << "miss " << k;
    }
}

TEST(TrackerStep, SuspiciousMatchKeepsThePredictedBoxUnlessItIsStrong) {
    const std::vector<uint8_t> tex = texture(kSide, 4);
    Picture first(200, 140);
    paint(first, tex, kSide, 60, 40);
    // The face 6 pixels to the right, once cleanly and once under heavy noise (a
    // weaker but still clear match).
    Picture clean(200, 140), noisy(200, 140);
    paint(clean, tex, kSide, 66, 40);
    paint(noisy, tex, kSide, 66, 40);
    addNoise(noisy, 110, 5);

    struct Case {
        const char* what;
        Picture* next;
        int32_t verdict;
        bool moves;
    } cases[] = {
        {"clear match", &noisy, 0, true},
        {"over a face that was under the box", &noisy, 1, true},
        {"suspicious and weak: the prediction stays", &noisy, 2, false},
        {"suspicious but strong", &clean, 2, true},
    };
    for (const Case& c : cases) {
        BoxTracker t;
        ASSERT_TRUE(trackerInit(t, first.plane(), squareAt(60, 40)));
        int32_t asked = 0;
        t.check = [&](const Box&) {
            asked++;
            return c.verdict;
        };
        EXPECT_TRUE(trackerStep(t, c.next->plane())) << c.what;
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_NEAR(t.box.x1, c.moves ? 66 : 60, 2.0) << c.what;
        EXPECT_EQ(t.uncertain, c.moves ? 0 : 1) << c.what;
        EXPECT_EQ(t.misses, 0) << c.what;
    }

    // maxUncertain suspicious frames in a row end the following.
    BoxTracker t;
    ASSERT_TRUE(trackerInit(t, first.plane(), squareAt(60, 40)));
    t.maxUncertain = 4;
    t.check = [](const Box&) { return 2; };
    for (int32_t k = 1; k <= 4; k++) EXPECT_EQ(trackerStep(t, noisy.plane()), k < 4) << "frame " << k;
}
