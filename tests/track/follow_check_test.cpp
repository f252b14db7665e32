#include <gtest/gtest.h>

#include "track/follow_check.h"

namespace {

Box square(float x, float y, float side = 20) { return Box{x, y, x + side, y + side}; }

// Six frames, 200 x 100, followed forwards from a box placed at (100, 40) on frame 0
// that stays put. Track 1 walks in from the left and reaches the box on frame 4;
// track 2 has sat under the box all along; track 3 is where the box was drawn.
struct Scene {
    ScanResult scan;
    std::vector<Box> forward, backward;
    FollowCheck check;

    Scene() {
        scan.displayWidth = scan.frameWidth = 200;
        scan.displayHeight = scan.frameHeight = 100;
        scan.regions.resize(6);
        for (int32_t f = 0; f < 6; f++) {
            scan.regions[size_t(f)].push_back(Region{square(f < 4 ? 10.0f * f : 100, 40), 1});
            scan.regions[size_t(f)].push_back(Region{square(102, 42), 2});
            scan.regions[size_t(f)].push_back(Region{square(98, 38), 3});
        }
        check.scan = &scan;
        check.frameWidth = 200;
        check.frameHeight = 100;
        check.lookBack = 2;
        check.ignore = {3};
        check.anchorFrame = 0;
        check.anchorBox = square(100, 40);
        check.forward = &forward;
        check.backward = &backward;
        forward.assign(3, square(100, 40));  // frames 1 to 3 followed
        check.cur = 4;
    }
};

}  // namespace

TEST(BoxIoU, OverlapAndNone) {
    EXPECT_FLOAT_EQ(boxIoU(square(0, 0, 10), square(5, 0, 10)), 50.0f / 150.0f);
    EXPECT_FLOAT_EQ(boxIoU(square(0, 0, 10), square(10, 0, 10)), 0) << "touching edges";
    EXPECT_FLOAT_EQ(boxIoU(square(0, 0, 10), square(0, 0, 10)), 1);
}

TEST(FollowCheck, AFaceThatWalkedUnderTheBoxIsSuspiciousFromThenOn) {
    Scene s;
    // Track 1 was at x = 30 on frame 3, away from the followed box: suspicious.
    EXPECT_EQ(followCheck(s.check, square(100, 40)), 2);
    EXPECT_EQ(s.check.conflicts, std::vector<int32_t>{1});
    // Once in conflict, no look back is needed (frame 5 has nothing followed before it).
    s.check.cur = 5;
    s.check.lookBack = 0;
    EXPECT_EQ(followCheck(s.check, square(100, 40)), 2);
}

TEST(FollowCheck, Verdicts) {
    struct Case {
        const char* what;
        int32_t cur;
        std::vector<int32_t> ignore;
        Box match;
        int32_t verdict;
    } cases[] = {
        // Tracks 2 and 3 only at frame 2: 2 was under the box before, 3 is ignored.
        {"over a face that has been under the box", 2, {3}, square(102, 42), 1},
        {"over no face", 2, {3}, square(160, 0), 0},
        {"over only the face it was drawn on", 2, {1, 2, 3}, square(98, 38), 0},
        {"a small overlap only counts as over a face", 3, {2, 3}, square(44, 40), 1},
        {"a frame outside the scan", 9, {3}, square(100, 40), 0},
    };
    for (const Case& c : cases) {
        Scene s;
        s.check.cur = c.cur;
        s.check.ignore = c.ignore;
        EXPECT_EQ(followCheck(s.check, c.match), c.verdict) << c.what;
        EXPECT_TRUE(s.check.conflicts.empty()) << c.what;
    }
}

TEST(FollowCheck, LooksBackOverTheBoxesFollowedBackwardsAndTurnsTheMatchUpright) {
    Scene s;
    // Followed backwards from frame 5 down to frame 4 so far; the box now tested is on frame 3.
    s.check.anchorFrame = 5;
    s.check.anchorBox = square(30, 40);
    s.forward.clear();
    s.backward = {square(30, 40)};
    s.check.direction = -1;
    s.check.cur = 3;
    // Track 1 sat at (100, 40) on frames 4 and 5, where the box was at x = 30.
    s.scan.regions[3][0].box = square(30, 40);
    EXPECT_EQ(followCheck(s.check, square(100, 40)), 2);

    // A frame turned 90 degrees: a 100 x 200 frame shows as 200 x 100. Track 2's
    // upright (102, 42, 122, 62) is (42, 78, 62, 98) in the frame.
    Scene turned;
    turned.scan.rotation = 90;
    turned.check.frameWidth = 100;
    turned.check.frameHeight = 200;
    turned.check.cur = 3;
    EXPECT_EQ(followCheck(turned.check, Box{42, 78, 62, 98}), 1) << "upright it is over track 2";
}
