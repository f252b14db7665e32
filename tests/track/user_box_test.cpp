/*
 * Checks how boxes placed by hand on single frames become one box per frame. An anchor holds a
 * placed box and the boxes followed forward and backward from it; rebuildBoxes merges the anchors
 * with the optional start and end into firstFrame and boxes, where boxes[i] belongs to frame
 * firstFrame + i. placeAnchor, startBoxAt and endBoxAt change those inputs and leave the merged
 * result up to date, while a test that writes the fields directly calls rebuildBoxes itself before
 * relying on the result. drawnBoxes and boxAtFrame only read what was merged.
 */
#include <gtest/gtest.h>

#include "track/user_box.h"

namespace {

// A box told apart by its left edge.
Box at(float x) { return Box{x, 0, x + 10, 10}; }

// The boxes followed in one direction share one left edge, so the left edge found at a frame tells
// whether the placed box, the forward run or the backward run supplied it.
UserBox::Anchor anchor(int32_t frame, float x, size_t forward, float fx, size_t backward, float bx) {
    return UserBox::Anchor{frame, at(x), std::vector<Box>(forward, at(fx)), std::vector<Box>(backward, at(bx))};
}

// The left edge of the box at each frame firstFrame ... , or -1 where there is none.
std::vector<float> lefts(const UserBox& u) {
    std::vector<float> out;
    for (const Box& b : u.boxes) out.push_back(b.x1 < b.x2 ? b.x1 : -1);
    return out;
}

}  // namespace

TEST(RebuildBoxes, NearerAnchorWinsAndTiesGoToTheEarlier) {
    UserBox u;
    // Both reach frame 30: forward of 10 covers 11..40, backward of 50 covers 20..49.
    u.anchors = {anchor(10, 1, 30, 2, 0, 0), anchor(50, 3, 0, 0, 30, 4)};
    rebuildBoxes(u, 100);
    ASSERT_EQ(u.firstFrame, 10);
    // Frames 10 to 50, both included, make 41 boxes.
    ASSERT_EQ(u.boxes.size(), 41u);
    EXPECT_EQ(u.boxes[0].x1, 1);
    EXPECT_EQ(u.boxes[30 - 10].x1, 2) << "frame 30 is 20 from each anchor";
    // Frame 31 is 21 frames from the anchor at 10 and 19 from the one at 50, so the backward run
    // supplies it.
    EXPECT_EQ(u.boxes[31 - 10].x1, 4);
    EXPECT_EQ(u.boxes[40].x1, 3);
}

TEST(RebuildBoxes, Cases) {
    struct Case {
        const char* what;
        std::vector<UserBox::Anchor> anchors;
        // A start or end of -1 means none is set, and n is the video's frame count. In the first
        // gap case 40 pixels over 4 frames give steps of 10; in the second only frame 4 is
        // unfollowed, halfway between 10 at frame 3 and 30 at frame 5, hence 20.
        int32_t start, end, n;
        int32_t first;
        std::vector<float> lefts;
    } cases[] = {
        {"an anchor alone", {anchor(3, 7, 0, 0, 0, 0)}, -1, -1, 10, 3, {7}},
        {"a photo", {anchor(0, 7, 0, 0, 0, 0)}, -1, -1, 1, 0, {7}},
        {"followed both ways", {anchor(3, 7, 2, 8, 1, 6)}, -1, -1, 10, 2, {6, 7, 8, 8}},
        {"the video's end cuts the following", {anchor(3, 7, 9, 8, 0, 0)}, -1, -1, 6, 3, {7, 8, 8}},
        {"a gap between anchors is interpolated", {anchor(2, 0, 0, 0, 0, 0), anchor(6, 40, 0, 0, 0, 0)}, -1, -1, 10,
         2, {0, 10, 20, 30, 40}},
        {"a gap between followed stretches", {anchor(2, 0, 1, 10, 0, 0), anchor(6, 40, 0, 0, 1, 30)}, -1, -1, 10, 2,
         {0, 10, 20, 30, 40}},
        {"an early start holds the first box", {anchor(4, 7, 0, 0, 1, 6)}, 1, -1, 10, 1, {6, 6, 6, 7}},
        {"a late end holds the last box", {anchor(4, 7, 1, 8, 0, 0)}, -1, 7, 10, 4, {7, 8, 8, 8}},
        {"start and end inside cut the rest", {anchor(4, 7, 3, 8, 3, 6)}, 3, 5, 10, 3, {6, 7, 8}},
        {"an end past the video stops at its last frame", {anchor(4, 7, 0, 0, 0, 0)}, -1, 50, 6, 4, {7, 7}},
        {"an end before the start swaps them", {anchor(4, 7, 0, 0, 0, 0)}, 6, 2, 10, 2, {7, 7, 7, 7, 7}},
        {"no frames", {anchor(0, 7, 0, 0, 0, 0)}, -1, -1, 0, 0, {}},
        {"no anchors", {}, 2, 4, 10, 0, {}},
        {"an anchor beyond the video reaches back into it", {anchor(12, 7, 0, 0, 4, 6)}, -1, -1, 10, 8, {6, 6}},
    };
    for (const Case& c : cases) {
        UserBox u;
        u.anchors = c.anchors;
        u.startFrame = c.start;
        u.endFrame = c.end;
        // Left-over values from an earlier merge must be replaced even when no frames result:
        // those cases expect firstFrame 0 and an empty list.
        u.firstFrame = 99;
        u.boxes = {at(99)};
        rebuildBoxes(u, c.n);
        EXPECT_EQ(u.firstFrame, c.first) << c.what;
        EXPECT_EQ(lefts(u), c.lefts) << c.what;
    }
}

TEST(UserBoxStartAndEnd, StartAfterTheEndMovesBoth) {
    UserBox u;
    placeAnchor(u, 10, at(7), 100);
    u.anchors[0].forward = {at(8), at(9)};  // followed to frame 12
    rebuildBoxes(u, 100);
    // The box ends at frame 12, so a start at 20 lies past it and the end follows. Frame 20 then
    // holds the box of frame 12, whose left edge is 9.
    startBoxAt(u, 20, 100);
    EXPECT_EQ(u.startFrame, 20);
    EXPECT_EQ(u.endFrame, 20);
    EXPECT_EQ(u.firstFrame, 20);
    EXPECT_EQ(lefts(u), std::vector<float>{9}) << "a single frame, from the nearest followed box";

    // An end before the first frame moves the start there too.
    endBoxAt(u, 5, 100);
    EXPECT_EQ(u.startFrame, 5);
    EXPECT_EQ(u.endFrame, 5);
    EXPECT_EQ(lefts(u), std::vector<float>{7});

    // Inside the box only the one end moves.
    u.startFrame = u.endFrame = -1;
    // The two fields were reset directly, so firstFrame would still be 5 from the call before
    // without this merge.
    rebuildBoxes(u, 100);
    endBoxAt(u, 11, 100);
    EXPECT_EQ(u.startFrame, -1);
    EXPECT_EQ(u.firstFrame, 10);
    EXPECT_EQ(lefts(u), (std::vector<float>{7, 8}));
}

TEST(PlaceAnchor, FollowsOnlyBetweenItsNeighboursAndReplacesInPlace) {
    UserBox u;
    // A from of -1 says that no earlier anchor exists; with no later one, as at frame 80 below, to
    // is the frame count.
    EXPECT_EQ(placeAnchor(u, 10, at(1), 100).from, -1);
    FollowSpan last = placeAnchor(u, 80, at(2), 100);
    EXPECT_EQ(last.from, 10);
    EXPECT_EQ(last.to, 100);
    FollowSpan middle = placeAnchor(u, 40, at(3), 100);
    EXPECT_EQ(middle.from, 10);
    EXPECT_EQ(middle.to, 80);
    ASSERT_EQ(u.anchors.size(), 3u);
    EXPECT_EQ(u.anchors[1].frame, 40);

    // Placing the box again on frame 40 forgets what was followed from there.
    u.anchors[1].forward = {at(4)};
    u.anchors[1].backward = {at(5)};
    u.anchors[0].forward = {at(6)};
    FollowSpan again = placeAnchor(u, 40, at(9), 100);
    EXPECT_EQ(again.from, 10);
    EXPECT_EQ(again.to, 80);
    ASSERT_EQ(u.anchors.size(), 3u);
    EXPECT_EQ(u.anchors[1].box.x1, 9);
    EXPECT_TRUE(u.anchors[1].forward.empty());
    EXPECT_TRUE(u.anchors[1].backward.empty());
    EXPECT_EQ(u.anchors[0].forward.size(), 1u) << "the other anchors keep theirs";
    EXPECT_EQ(u.firstFrame, 10);
    // Frames 10 to 80 are covered without a hole, though almost nothing was followed: the gaps
    // between the anchors are filled.
    EXPECT_EQ(u.boxes.size(), 71u);
}

TEST(DrawnBoxes, CopiesFirstFrameAndBoxesAndFindsTheBoxAtAFrame) {
    UserBox a, b;
    placeAnchor(a, 3, at(7), 10);
    b.firstFrame = 2;
    b.boxes = {at(1), Box{5, 5, 5, 9}};
    const std::vector<Drawn> drawn = drawnBoxes({a, b});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].first, 3);
    EXPECT_EQ(drawn[0].boxes.size(), 1u);
    EXPECT_EQ(drawn[1].first, 2);
    EXPECT_EQ(drawn[1].boxes.size(), 2u);

    EXPECT_NE(boxAtFrame(b, 2), nullptr);
    EXPECT_EQ(boxAtFrame(b, 3), nullptr) << "x1 >= x2: no box there";
    // Frames 1 and 4 lie just outside the two boxes at frames 2 and 3.
    EXPECT_EQ(boxAtFrame(b, 1), nullptr);
    EXPECT_EQ(boxAtFrame(b, 4), nullptr);
}
