#pragma once
// Boxes the user draws over faces the scan missed. A box is placed on one frame
// (an anchor) and followed from there; each anchor keeps what following found
// after and before it, and rebuildBoxes turns the anchors, with the user's start
// and end, into one box per scanned frame. Interface thread only: the follow job
// receives a copy of the anchor and hands its results back when it has ended.
#include <cstdint>
#include <vector>

#include "base/box.h"
#include "track/drawn.h"

struct UserBox {
    struct Anchor {
        int32_t frame = 0;          // scanned frame the box was placed on
        Box box;                    // the box as placed, upright picture pixels
        std::vector<Box> forward;   // followed boxes of frame + 1, frame + 2, ...
        std::vector<Box> backward;  // followed boxes of frame - 1, frame - 2, ...
    };

    std::vector<Anchor> anchors;   // sorted by frame, at most one per frame
    int32_t startFrame = -1;       // "Starts here"; -1 automatic
    int32_t endFrame = -1;         // "Ends here"; -1 automatic
    int32_t firstFrame = 0;        // frame of boxes[0]
    std::vector<Box> boxes;        // one per frame from firstFrame on; x1 >= x2: none there
    std::vector<uint8_t> picture;  // 96 x 96 RGBA, for the boxes list; may be empty
};

// Where following may go from an anchor: backwards down to (not including)
// `from`, forwards up to (not including) `to`, the neighbouring anchors' frames.
struct FollowSpan {
    int32_t from = -1;
    int32_t to = 0;
};

// Rebuilds firstFrame and boxes from the anchors over n scanned frames (1 for a photo).
void rebuildBoxes(UserBox& box, int32_t n);

// Places an anchor on frame (replacing one already there, and forgetting what was
// followed from it), then rebuilds. Returns the span following may cover from it.
FollowSpan placeAnchor(UserBox& box, int32_t frame, Box placed, int32_t n);

// The anchor on frame, or null.
UserBox::Anchor* anchorAt(UserBox& box, int32_t frame);

// "Starts here" and "Ends here" on frame, then a rebuild. A start after the box's
// last frame moves the end there too; an end before its first frame moves the start.
void startBoxAt(UserBox& box, int32_t frame, int32_t n);
void endBoxAt(UserBox& box, int32_t frame, int32_t n);

// Whether the box has a box at frame (one with x1 < x2), and which.
const Box* boxAtFrame(const UserBox& box, int32_t frame);

// What the player and a save receive: each box's first frame and per-frame boxes.
std::vector<Drawn> drawnBoxes(const std::vector<UserBox>& boxes);
