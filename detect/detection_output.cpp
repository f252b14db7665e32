// detect/detection_output: anchors to faces; see detection_output.h.
#include "detect/detection_output.h"

#include <algorithm>
#include <cmath>

static const int kStrides[3] = {8, 16, 32};

// Calls decode(values, px, py) for each cell of a head map: the cell's values and
// its prior, (c * s, r * s) for cell (r, c), with no half-cell shift.
template <class Decode>
static void forEachCell(Blob& map, int stride, Decode decode) {
    for (int r = 0; r < map.rows; r++)
        for (int c = 0; c < map.cols; c++) decode(pixelAt(map, r, c), float(c * stride), float(r * stride));
}

// Box (dx, dy, dw, dh) becomes corners around the prior plus the offset.
static void decodeBoxes(Blob& map, int stride) {
    const float s = float(stride);
    forEachCell(map, stride, [s](float* v, float px, float py) {
        const float cx = v[0] * s + px, cy = v[1] * s + py;
        const float halfW = std::exp(v[2]) * s * 0.5f, halfH = std::exp(v[3]) * s * 0.5f;
        v[0] = cx - halfW;
        v[1] = cy - halfH;
        v[2] = cx + halfW;
        v[3] = cy + halfH;
    });
}

static void decodeLandmarks(Blob& map, int stride) {
    const float s = float(stride);
    forEachCell(map, stride, [s](float* v, float px, float py) {
        for (int k = 0; k < 5; k++) {
            v[2 * k] = v[2 * k] * s + px;
            v[2 * k + 1] = v[2 * k + 1] * s + py;
        }
    });
}

// Each stride's cells row by row, `channels` values each, padding skipped.
static void concatenate(const Blob maps[3], Blob& out) {
    int total = 0;
    for (int i = 0; i < 3; i++) total += maps[i].rows * maps[i].cols * maps[i].channels;
    reshapeBlob(out, 1, 1, total);
    float* o = out.data.data();
    for (int i = 0; i < 3; i++) {
        const Blob& m = maps[i];
        for (int p = 0; p < m.rows * m.cols; p++) {
            const float* v = m.data.data() + size_t(p) * m.channelStep;
            for (int k = 0; k < m.channels; k++) *o++ = v[k];
        }
    }
    for (int k = total; k < out.channelStep; k++) out.data[k] = 0.0f;
}

static void logistic(Blob& b) {
    for (int i = 0; i < b.channels; i++) {
        const float x = std::clamp(b.data[i], -88.37626f, 88.37626f);
        b.data[i] = 1.0f / (1.0f + std::exp(-x));
    }
}

void decodeHeads(HeadOutputs& heads, Blob outputs[4]) {
    for (int i = 0; i < 3; i++) {
        decodeBoxes(heads.boxes[i], kStrides[i]);
        decodeLandmarks(heads.landmarks[i], kStrides[i]);
    }
    concatenate(heads.classes, outputs[0]);
    concatenate(heads.boxes, outputs[1]);
    concatenate(heads.landmarks, outputs[2]);
    concatenate(heads.objectness, outputs[3]);
    logistic(outputs[0]);
    logistic(outputs[3]);
}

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
    f.w = int32_t(c.box[2] - c.box[0]);
    f.h = int32_t(c.box[3] - c.box[1]);
    for (int k = 0; k < 10; k++) f.landmarks[k] = int32_t(c.landmarks[k]);
    return f;
}

// Suppression into faces; kept is the caller's list, reused.
static void suppressInto(const std::vector<Candidate>& sorted, float overlapThreshold, int keepTopK,
                         std::vector<const Candidate*>& kept, std::vector<RawFace>& faces) {
    kept.clear();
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
