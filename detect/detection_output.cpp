// detect/detection_output: anchors to faces; see detection_output.h.
#include "detect/detection_output.h"

#include <algorithm>
#include <cmath>

// Turns the network's raw values for three grid levels into face boxes with five landmarks, in
// picture pixels. Each grid cell is one anchor, and its number indexes four flat arrays: class
// score, box, landmarks and objectness. sizeDecodedHeads must shape these arrays before decodeCell
// fills them; decodeHeads does both. detectionOutput then scores the anchors, sorts them best
// first and drops overlapping boxes. The strides here are picture pixels per cell, in the order of
// the levels in HeadOutputs.
static const int kStrides[3] = {8, 16, 32};

// The clamp keeps exp finite: exp(88.37626) is about 2.4e38, just below the largest float.
static float logistic(float x) {
    x = std::clamp(x, -88.37626f, 88.37626f);
    return 1.0f / (1.0f + std::exp(-x));
}

void sizeDecodedHeads(int anchors, Blob outputs[4]) {
    const int values[4] = {1, 4, 10, 1};
    for (int k = 0; k < 4; k++) {
        Blob& out = outputs[k];
        reshapeBlob(out, 1, 1, values[k] * anchors);
        // reshapeBlob keeps old floats, so the padding is cleared here: 20 anchors give 20 scores
        // in a step of 32, and the last 12 become 0. The scores themselves stay stale until
        // decodeCell has run for every anchor.
        for (int i = out.channels; i < out.channelStep; i++) out.data[size_t(i)] = 0.0f;
    }
}

// Writes only the slots of its own anchor, so cells may be decoded in any order. values holds the
// class at 0, the box at 1 to 4, the landmarks at 5 to 14 and objectness at 15.
void decodeCell(const float values[kDecodedValues], int stride, int r, int c, int anchor, Blob outputs[4]) {
    const float s = float(stride), px = float(c * stride), py = float(r * stride);
    outputs[0].data[size_t(anchor)] = logistic(values[0]);
    // Box (dx, dy, dw, dh) becomes corners around the prior plus the offset.
    const float* v = values + 1;
    float* box = outputs[1].data.data() + 4 * size_t(anchor);
    // With stride 16, column 3 and dx 0.5, cx is 0.5 * 16 + 48 = 56; dw 0 gives halfW 8, so the
    // box spans 48 to 64.
    const float cx = v[0] * s + px, cy = v[1] * s + py;
    const float halfW = std::exp(v[2]) * s * 0.5f, halfH = std::exp(v[3]) * s * 0.5f;
    box[0] = cx - halfW;
    box[1] = cy - halfH;
    box[2] = cx + halfW;
    box[3] = cy + halfH;
    const float* l = values + 5;
    float* marks = outputs[2].data.data() + 10 * size_t(anchor);
    for (int k = 0; k < 5; k++) {
        marks[2 * k] = l[2 * k] * s + px;
        marks[2 * k + 1] = l[2 * k + 1] * s + py;
    }
    outputs[3].data[size_t(anchor)] = logistic(values[15]);
}

void decodeHeads(const HeadOutputs& heads, Blob outputs[4]) {
    int anchors = 0;
    for (int i = 0; i < 3; i++) anchors += heads.classes[i].rows * heads.classes[i].cols;
    sizeDecodedHeads(anchors, outputs);
    int anchor = 0;
    for (int i = 0; i < 3; i++) {
        // This order sets the layout decodeCell reads. The maps of a level must share rows and
        // cols, and their channels together must fit kDecodedValues.
        const Blob* maps[4] = {&heads.classes[i], &heads.boxes[i], &heads.landmarks[i], &heads.objectness[i]};
        for (int r = 0; r < maps[0]->rows; r++)
            for (int c = 0; c < maps[0]->cols; c++, anchor++) {
                float values[kDecodedValues];
                int k = 0;
                for (const Blob* m : maps)
                    for (int j = 0; j < m->channels; j++) values[k++] = pixelAt(*m, r, c)[j];
                decodeCell(values, kStrides[i], r, c, anchor, outputs);
            }
    }
}

// Intersection over union of two corner boxes: {0,0,10,10} and {5,0,15,10} share 50 of 150, about
// 0.33. Boxes that only touch give 0, and two identical empty boxes return before a division by
// zero.
float boxOverlap(const float a[4], const float b[4]) {
    if (a[2] < b[0] || a[0] > b[2] || a[3] < b[1] || a[1] > b[3]) return 0.0f;
    const float iw = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    const float ih = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    if (iw <= 0 || ih <= 0) return 0.0f;
    const float inter = iw * ih;
    const float areaA = (a[2] - a[0]) * (a[3] - a[1]);
    const float areaB = (b[2] - b[0]) * (b[3] - b[1]);
    return inter / (areaA + areaB - inter);
}

static RawFace toRawFace(const Candidate& c) {
    RawFace f;
    f.score = c.score;
    // Conversions truncate toward zero: -3.7 becomes -3.
    f.x = int32_t(c.box[0]);
    f.y = int32_t(c.box[1]);
    // The size comes from the untruncated corners: 1.6 to 4.4 gives x 1 and w 2, not 3.
    f.w = int32_t(c.box[2] - c.box[0]);
    f.h = int32_t(c.box[3] - c.box[1]);
    for (int k = 0; k < 10; k++) f.landmarks[k] = int32_t(c.landmarks[k]);
    return f;
}

// Suppression into faces; kept is the caller's list, reused.
static void suppressInto(const std::vector<Candidate>& sorted, float overlapThreshold, int keepTopK,
                         std::vector<const Candidate*>& kept, std::vector<RawFace>& faces) {
    kept.clear();
    // Each candidate is compared only with those already kept, so input must come best first. If A
    // overlaps B and B overlaps C but A does not overlap C, both A and C stay.
    for (const Candidate& c : sorted) {
        bool keep = true;
        for (const Candidate* k : kept) {
            if (boxOverlap(c.box, k->box) > overlapThreshold) {
                keep = false;
                break;
            }
        }
        if (keep) kept.push_back(&c);
    }
    if (int(kept.size()) > keepTopK) kept.resize(std::max(keepTopK, 0));
    faces.clear();
    for (const Candidate* c : kept) faces.push_back(toRawFace(*c));
}

std::vector<RawFace> suppressCandidates(const std::vector<Candidate>& sorted, float overlapThreshold, int keepTopK) {
    std::vector<const Candidate*> kept;
    std::vector<RawFace> faces;
    suppressInto(sorted, overlapThreshold, keepTopK, kept, faces);
    return faces;
}

void detectionOutput(const Blob& classes, const Blob& boxes, const Blob& landmarks, const Blob& objectness,
                     float overlapThreshold, float scoreThreshold, int topK, int keepTopK, std::vector<RawFace>& faces) {
    thread_local std::vector<Candidate> candidates;
    thread_local std::vector<const Candidate*> kept;
    candidates.clear();
    const int anchors = classes.channels;
    for (int i = 0; i < anchors; i++) {
        const float score = std::sqrt(classes.data[i] * objectness.data[i]);
        // Written as a negation so that a NaN score is dropped too; it would break the ordering
        // std::sort needs.
        if (!(score >= scoreThreshold)) continue;
        Candidate c;
        c.score = score;
        std::copy_n(boxes.data.data() + 4 * size_t(i), 4, c.box);
        std::copy_n(landmarks.data.data() + 10 * size_t(i), 10, c.landmarks);
        c.anchor = i;
        candidates.push_back(c);
    }
    // Ordered as a stable sort by score would, without its buffer.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.score != b.score ? a.score > b.score : a.anchor < b.anchor;
    });
    if (int(candidates.size()) > topK) candidates.resize(std::max(topK, 0));
    suppressInto(candidates, overlapThreshold, keepTopK, kept, faces);
}

std::vector<RawFace> detectionOutput(const Blob& classes, const Blob& boxes, const Blob& landmarks,
                                     const Blob& objectness, float overlapThreshold, float scoreThreshold, int topK,
                                     int keepTopK) {
    std::vector<RawFace> faces;
    detectionOutput(classes, boxes, landmarks, objectness, overlapThreshold, scoreThreshold, topK, keepTopK, faces);
    return faces;
}
