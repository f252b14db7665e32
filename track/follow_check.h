#pragma once
// Whether a match of the follow job's tracker slid onto a face the scan found
// that was not under the followed box a moment ago: then the box has most likely
// jumped from its own face to a neighbour's, and the tracker should keep its
// prediction instead. Faces that sat under the box where it was drawn are the
// box's own and never count. Job thread; reads the scan result and the boxes
// followed so far.
#include <cstdint>
#include <vector>

#include "base/box.h"
#include "track/scan_result.h"

struct FollowCheck {
    const ScanResult* scan = nullptr;
    int32_t frameWidth = 0, frameHeight = 0;  // decoded frame, for turning boxes upright
    int32_t cur = 0;                          // scanned frame being tracked
    int32_t direction = 1;                    // +1 forwards, -1 backwards
    int32_t lookBack = 2;                     // frames already followed to compare with
    std::vector<int32_t> ignore;              // tracks under the box where it was drawn
    std::vector<int32_t> conflicts;           // tracks the box has jumped onto before
    int32_t anchorFrame = 0;
    Box anchorBox;                            // upright
    const std::vector<Box>* forward = nullptr;   // followed so far after the anchor, upright
    const std::vector<Box>* backward = nullptr;  // and before it
};

// Intersection over union; 0 when the boxes do not overlap.
float boxIoU(const Box& a, const Box& b);

// match is in frame orientation. 0: over no face; 1: over a face that was under
// the box before (or is its own); 2: suspicious (the face is added to conflicts).
int32_t followCheck(FollowCheck& check, const Box& match);
