#pragma once
// detect/detection_output: turns the network's head maps into faces: anchor decoding,
// scores, a stable score sort and non-maximum suppression. Runs on the detecting thread;
// its candidate lists are that thread's, reused from call to call.
#include <cstdint>
#include <vector>

#include "detect/blob.h"
#include "detect/network.h"

// One anchor that passed the score threshold, in pixels of the detector's picture.
struct Candidate {
    float score = 0;      // sqrt(class x objectness), 0..1
    float box[4] = {};    // x1, y1, x2, y2
    float landmarks[10] = {};
    int32_t anchor = 0;   // the anchor's position: equal scores keep this order
};

// One face after suppression, truncated toward zero.
struct RawFace {
    float score = 0;
    int32_t x = 0, y = 0;  // x1, y1
    int32_t w = 0, h = 0;  // x2 - x1, y2 - y1 (the truncated difference)
    int32_t landmarks[10] = {};
};

// The values of one cell of the heads, in this order: class, box (4), landmarks (10),
// objectness.
constexpr int kDecodedValues = 16;
// Sizes the four decoded outputs for this many anchors (cells of strides 8, 16 and 32 in
// turn): outputs[0] class scores, [1] boxes, [2] landmarks, [3] objectness, each a
// 1 x 1 x (values x anchors) Blob.
void sizeDecodedHeads(int anchors, Blob outputs[4]);
// Decodes cell (r, c) of a stride-`stride` map into its anchor's place in the outputs:
// box and landmarks against the cell's corner (c x stride, r x stride), class and
// objectness through the logistic function.
void decodeCell(const float values[kDecodedValues], int stride, int r, int c, int anchor, Blob outputs[4]);
// Every cell of the twelve head maps, by decodeCell.
void decodeHeads(const HeadOutputs& heads, Blob outputs[4]);

// Intersection over union; 0 for boxes that are apart or only touch.
float boxOverlap(const float a[4], const float b[4]);

// Candidates scoring at least `scoreThreshold`, sorted by score (stable: equal scores keep
// anchor order), the first `topK` of them suppressed at `overlapThreshold`, at most
// `keepTopK` faces, in score order.
std::vector<RawFace> detectionOutput(const Blob& classes, const Blob& boxes, const Blob& landmarks,
                                     const Blob& objectness, float overlapThreshold, float scoreThreshold, int topK,
                                     int keepTopK);
// The same into faces, whose storage is reused: nothing is allocated once the lists have grown.
void detectionOutput(const Blob& classes, const Blob& boxes, const Blob& landmarks, const Blob& objectness,
                     float overlapThreshold, float scoreThreshold, int topK, int keepTopK, std::vector<RawFace>& faces);

// The suppression step alone, on candidates already in score order.
std::vector<RawFace> suppressCandidates(const std::vector<Candidate>& sorted, float overlapThreshold, int keepTopK);
