// detect/merge_detections: overlap tests between boxes and the greedy merge,
// highest score first.
#include "detect/merge_detections.h"

#include <algorithm>

static float areaOf(const Detection& d) { return (d.x2 - d.x1) * (d.y2 - d.y1); }

// The intersection's area, or a value <= 0 when the boxes don't overlap.
static float intersection(const Detection& a, const Detection& b, bool& overlaps) {
    const float iw = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
    const float ih = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
    overlaps = iw > 0 && ih > 0;
    return iw * ih;
}

bool sameFace(const Detection& a, const Detection& b) {
    bool overlaps = false;
    const float in = intersection(a, b, overlaps);
    if (!overlaps) return false;
    const float areaA = areaOf(a), areaB = areaOf(b);
    if (in / (areaA + areaB - in) > 0.3f) return true;
    const float smaller = std::min(areaA, areaB);
    const float smallerScore = areaA < areaB ? a.score : b.score;
    return smaller > 0 && in / smaller > 0.6f && smallerScore < 0.8f;
}

// True when from is mostly inside into's neighbourhood and larger: into should take its box.
// Boxes of faces found turned differently are not comparable; each keeps its own.
static bool takesBox(const Detection& into, const Detection& from) {
    if (into.turn != from.turn) return false;
    bool overlaps = false;
    const float in = intersection(into, from, overlaps);
    return in > 0.6f * std::min(areaOf(into), areaOf(from)) && areaOf(from) > areaOf(into);
}

static void takeBox(Detection& into, const Detection& from) {
    into.x1 = from.x1, into.y1 = from.y1, into.x2 = from.x2, into.y2 = from.y2;
    into.tag = from.tag;
}

void mergeDetections(const std::vector<Detection>& list, std::vector<Detection>& out) {
    // Kept in score order as they come, after those of equal score: a stable sort
    // without its buffer (a frame has few detections).
    thread_local std::vector<Detection> kept;
    kept.clear();
    for (const Detection& d : list)
        if (d.score >= 0.5f && d.x2 > d.x1 && d.y2 > d.y1)
            kept.insert(std::upper_bound(kept.begin(), kept.end(), d,
                                         [](const Detection& a, const Detection& b) { return a.score > b.score; }),
                        d);

    out.clear();
    for (const Detection& p : kept) {
        bool matched = false;
        for (Detection& q : out) {
            if (!sameFace(p, q)) continue;
            matched = true;
            if (takesBox(q, p)) takeBox(q, p);  // q keeps its own score
        }
        if (!matched) out.push_back(p);
    }

    // Enlarged boxes can now cover each other: fold those into the earlier entry.
    for (size_t i = 0; i < out.size(); i++)
        for (size_t j = i + 1; j < out.size();) {
            if (!sameFace(out[i], out[j])) {
                j++;
                continue;
            }
            if (takesBox(out[i], out[j])) takeBox(out[i], out[j]);
            out.erase(out.begin() + std::ptrdiff_t(j));
            j = i + 1;
        }
}

std::vector<Detection> mergeDetections(const std::vector<Detection>& list) {
    std::vector<Detection> out;
    mergeDetections(list, out);
    return out;
}
