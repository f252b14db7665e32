// The end of a scan, on the scan job: validation, stitching, extension,
// per-frame regions and the faces grid. The tracks' indices stay as they are:
// regions, grid entries and the keep-visible flags all refer to them.
#include "track/finish_tracks.h"

#include <algorithm>
#include <cmath>

#include "base/box_math.h"
#include "track/frame_count.h"

namespace {

// [SECTION] Validation

bool consistent(const FaceTrack& track, int32_t n) {
    size_t count = track.frames.size();
    if (count == 0 || track.boxes.size() != count || track.scores.size() != count) return false;
    for (size_t i = 0; i < count; i++) {
        if (track.frames[i] < 0 || track.frames[i] >= n) return false;
        if (i > 0 && track.frames[i] <= track.frames[i - 1]) return false;
    }
    return true;
}

void validate(ScanResult& result, int32_t n) {
    for (FaceTrack& track : result.tracks) {
        if (!consistent(track, n)) track.dead = 1;
        if (track.tags.size() != track.frames.size()) track.tags.assign(track.frames.size(), -1);
        if (track.turns.size() != track.frames.size()) track.turns.assign(track.frames.size(), 0);
    }
}

// [SECTION] Stitching

float centreDistance(const Box& a, const Box& b) {
    return std::hypot(boxCentreX(a) - boxCentreX(b), boxCentreY(a) - boxCentreY(b));
}

// One pass: joins every track to its single possible continuation when that
// continuation has no other possible predecessor. Returns whether it merged any.
bool stitchPass(ScanResult& result, double fps) {
    std::vector<FaceTrack>& tracks = result.tracks;
    const int32_t stitchGap = std::max(1, frameCount(5 * fps));
    const int32_t nearGap = std::max(1, frameCount(2 * fps));
    const int32_t count = (int32_t)tracks.size();

    std::vector<std::pair<int32_t, int32_t>> successors;  // (first frame, track)
    for (int32_t i = 0; i < count; i++)
        if (!tracks[i].dead && !tracks[i].tentative) successors.push_back({tracks[i].frames.front(), i});
    std::sort(successors.begin(), successors.end());

    std::vector<int32_t> outgoing(count, 0), incoming(count, 0), chosen(count, -1);
    for (int32_t p = 0; p < count; p++) {
        const FaceTrack& from = tracks[p];
        if (from.dead || from.ended) continue;
        const int32_t last = from.frames.back();
        const Box& tail = from.boxes.back();
        const float tailSize = boxSize(tail);
        auto it = std::upper_bound(successors.begin(), successors.end(), std::make_pair(last, count));
        for (; it != successors.end(); ++it) {
            int32_t gap = it->first - last;
            if (gap > stitchGap) break;
            int32_t s = it->second;
            if (s == p || result.segments[last] != result.segments[it->first]) continue;
            const Box& head = tracks[s].boxes.front();
            float ratio = boxSize(head) / tailSize;
            float reach;
            if (gap > nearGap) {
                if (!(ratio >= 0.67f && ratio <= 1.5f)) continue;
                reach = tailSize;
            } else {
                if (!(ratio >= 0.5f && ratio <= 2.0f)) continue;
                reach = tailSize * (float)std::min(1.5, 0.5 + gap * 0.9 / fps);
            }
            if (centreDistance(tail, head) <= reach) {
                outgoing[p]++;
                incoming[s]++;
                chosen[p] = s;
            }
        }
    }

    std::vector<uint8_t> merged(count, 0);
    bool any = false;
    for (int32_t p = 0; p < count; p++) {
        int32_t s = chosen[p];
        if (outgoing[p] != 1 || incoming[s] != 1 || merged[p] || merged[s]) continue;
        FaceTrack& to = tracks[p];
        FaceTrack& from = tracks[s];
        to.frames.insert(to.frames.end(), from.frames.begin(), from.frames.end());
        to.boxes.insert(to.boxes.end(), from.boxes.begin(), from.boxes.end());
        to.scores.insert(to.scores.end(), from.scores.begin(), from.scores.end());
        to.tags.insert(to.tags.end(), from.tags.begin(), from.tags.end());
        to.turns.insert(to.turns.end(), from.turns.begin(), from.turns.end());
        to.ended = from.ended;
        if (from.bestQuality > to.bestQuality) {
            to.bestQuality = from.bestQuality;
            to.bestFrame = from.bestFrame;
            // A better detection too small for a thumbnail must not cost the face its picture.
            if (from.thumbnail >= 0) to.thumbnail = from.thumbnail;
        }
        from.dead = 1;
        merged[p] = merged[s] = 1;
        any = true;
    }
    return any;
}

// [SECTION] Extension

struct Range {
    int32_t start = 0, end = -1;  // inclusive scanned-frame range, empty when end < start
};

Range extend(const ScanResult& result, const FaceTrack& track, int32_t n, double fps) {
    const int32_t first = track.frames.front(), last = track.frames.back();
    Range range{first, last};
    if (result.isPhoto) return range;

    const int32_t shortExt = frameCount(0.25 * fps);
    const int32_t normalExt = frameCount(0.5 * fps);
    const int32_t longExt = frameCount(3 * fps);
    const size_t count = track.frames.size();
    const float best = *std::max_element(track.scores.begin(), track.scores.end());

    int32_t before = (count < 3 && best < 0.6f) ? shortExt : normalExt;
    int32_t after = before;
    if (count >= 3 && best >= 0.7f) {
        // A face still in the picture when it was lost is likely still there.
        before = atPictureEdge(track, false, result.displayWidth, result.displayHeight, fps) ? normalExt : longExt;
        after = atPictureEdge(track, true, result.displayWidth, result.displayHeight, fps) ? normalExt : longExt;
    }
    const std::vector<uint32_t>& segments = result.segments;
    while (range.start > 0 && range.start > first - before && segments[range.start - 1] == segments[first])
        range.start--;
    const int32_t endLimit = (int32_t)std::min<int64_t>((int64_t)last + after, n - 1);
    while (range.end < endLimit && segments[range.end + 1] == segments[last]) range.end++;
    return range;
}

// [SECTION] Per-frame boxes

Box lerpBox(const Box& a, const Box& b, float t) {
    return Box{a.x1 + (b.x1 - a.x1) * t, a.y1 + (b.y1 - a.y1) * t, a.x2 + (b.x2 - a.x2) * t,
               a.y2 + (b.y2 - a.y2) * t};
}

// Uncertainty grows with the distance in frames to the nearest detection.
float growth(int32_t frames, double fps) { return 1 + (float)std::min(0.6, std::abs(frames) * 0.04 * 30 / fps); }

// The turn most of the track's detections were found at: the way its face lies.
int32_t trackTurn(const FaceTrack& track) {
    int32_t votes[3] = {0, 0, 0};  // upright, 90, 270
    for (int32_t turn : track.turns) votes[turn == 90 ? 1 : turn == 270 ? 2 : 0]++;
    if (votes[0] >= votes[1] && votes[0] >= votes[2]) return 0;
    return votes[1] >= votes[2] ? 90 : 270;
}

// The larger margin goes to the top of the head, wherever the face's turn puts it:
// to the left for a face shown upright by a clockwise quarter turn, to the right
// for the other.
Box enlarge(const Box& b, int32_t turn) {
    float w = boxWidth(b), h = boxHeight(b);
    if (turn == 90) return Box{b.x1 - 0.45f * w, b.y1 - 0.25f * h, b.x2 + 0.25f * w, b.y2 + 0.25f * h};
    if (turn == 270) return Box{b.x1 - 0.25f * w, b.y1 - 0.25f * h, b.x2 + 0.45f * w, b.y2 + 0.25f * h};
    return Box{b.x1 - 0.25f * w, b.y1 - 0.45f * h, b.x2 + 0.25f * w, b.y2 + 0.25f * h};
}

// The enlarged box of every frame of the range, before the union with neighbours.
void frameBoxes(const FaceTrack& track, Range range, double fps, std::vector<Box>& out) {
    const int32_t turn = trackTurn(track);
    const int32_t count = (int32_t)track.frames.size();
    out.clear();
    int32_t i = 0;  // first detection at or after g
    for (int32_t g = range.start; g <= range.end; g++) {
        while (i < count && track.frames[i] < g) i++;
        Box box;
        if (i < count && track.frames[i] == g) {
            box = track.boxes[i];
        } else if (i == 0) {
            box = extrapolateBox(track, 0, std::min(4, count - 1), g, fps);
        } else if (i == count) {
            box = extrapolateBox(track, count - 1, count < 6 ? 0 : count - 5, g, fps);
        } else {
            int32_t a = track.frames[i - 1], b = track.frames[i];
            int32_t j = g - a, k = b - g;
            Box between = scaleAboutCentre(lerpBox(track.boxes[i - 1], track.boxes[i], (float)j / (float)(b - a)),
                                           growth(std::min(j, k), fps));
            Box carried = k < j ? extrapolateBox(track, i, std::min(i + 4, count - 1), g, fps)
                                : extrapolateBox(track, i - 1, std::max(0, i - 5), g, fps);
            box = boxUnion(between, carried);
        }
        out.push_back(enlarge(box, turn));
    }
}

void fillRegions(ScanResult& result, const std::vector<Range>& ranges, double fps) {
    const int32_t n = (int32_t)result.regions.size();
    const int32_t count = (int32_t)result.tracks.size();
    std::vector<int32_t> perFrame(n, 0);
    for (int32_t t = 0; t < count; t++) {
        if (result.tracks[t].dead) continue;
        if (result.isPhoto) {
            for (int32_t f : result.tracks[t].frames) perFrame[f]++;
        } else {
            for (int32_t g = ranges[t].start; g <= ranges[t].end; g++) perFrame[g]++;
        }
    }
    for (int32_t f = 0; f < n; f++) result.regions[f].reserve(perFrame[f]);

    std::vector<Box> boxes;
    for (int32_t t = 0; t < count; t++) {
        const FaceTrack& track = result.tracks[t];
        if (track.dead) continue;
        if (result.isPhoto) {
            for (size_t i = 0; i < track.frames.size(); i++)
                result.regions[track.frames[i]].push_back(Region{enlarge(track.boxes[i], track.turns[i]), t});
            continue;
        }
        const Range range = ranges[t];
        frameBoxes(track, range, fps, boxes);
        const int32_t length = (int32_t)boxes.size();
        for (int32_t i = 0; i < length; i++) {
            // Uniting with the neighbours covers the motion between scanned frames.
            Box box = boxes[i];
            if (i > 0) box = boxUnion(box, boxes[i - 1]);
            if (i + 1 < length) box = boxUnion(box, boxes[i + 1]);
            result.regions[range.start + i].push_back(Region{box, t});
        }
    }
}

// [SECTION] Listing

// A sure face scores this much. Where every sure face of a scene lies on its side
// (a camera held sideways, people lying down), a face found upright that never
// scores this much is far more likely hands or a print than a face: it is hidden
// like a small face but not listed. The same holds the other way round.
constexpr float kSureScore = 0.8f;

// Per scene segment: whether it holds a sure upright face, and a sure turned one.
struct SceneTurns {
    std::vector<uint8_t> upright, turned;
};

SceneTurns sceneTurns(const ScanResult& result) {
    SceneTurns scenes;
    for (const FaceTrack& track : result.tracks) {
        if (track.dead) continue;
        const uint32_t segment = result.segments[track.frames.front()];
        if (scenes.upright.size() <= segment) scenes.upright.resize(segment + 1, 0), scenes.turned.resize(segment + 1, 0);
        if (*std::max_element(track.scores.begin(), track.scores.end()) < kSureScore) continue;
        (trackTurn(track) == 0 ? scenes.upright : scenes.turned)[segment] = 1;
    }
    return scenes;
}

// A weak face held against its scene's sure faces, all found the other way up.
bool againstTheScene(const ScanResult& result, const SceneTurns& scenes, const FaceTrack& track) {
    if (*std::max_element(track.scores.begin(), track.scores.end()) >= kSureScore) return false;
    const uint32_t segment = result.segments[track.frames.front()];
    const bool upright = trackTurn(track) == 0;
    const bool same = (upright ? scenes.upright : scenes.turned)[segment];
    const bool other = (upright ? scenes.turned : scenes.upright)[segment];
    return other && !same;
}

void listFaces(ScanResult& result, double fps) {
    std::vector<float> heights;
    const SceneTurns scenes = sceneTurns(result);
    for (int32_t t = 0; t < (int32_t)result.tracks.size(); t++) {
        const FaceTrack& track = result.tracks[t];
        if (track.dead) continue;
        const int32_t count = (int32_t)track.frames.size();
        heights.clear();
        for (const Box& b : track.boxes) heights.push_back(boxHeight(b));
        std::sort(heights.begin(), heights.end());
        const float median = heights[count / 2];
        const int32_t first = track.frames.front(), last = track.frames.back();
        const bool longEnough = result.isPhoto || count >= std::min(30.0, fps) * 0.5 ||
                                (count >= 3 && last - first >= 0.5 * fps);
        if (median >= 0.03f * result.displayHeight && longEnough && !againstTheScene(result, scenes, track)) {
            result.faces.push_back(
                FaceItem{t, result.frameTimes[first], result.frameTimes[last], count, median, track.thumbnail});
        } else {
            result.smallCount++;
        }
    }
    std::stable_sort(result.faces.begin(), result.faces.end(), [](const FaceItem& a, const FaceItem& b) {
        return (float)a.count * a.medianHeight > (float)b.count * b.medianHeight;
    });
}

}  // namespace

double effectiveRate(const ScanResult& result) {
    if (result.isPhoto || !(result.fps > 0) || !std::isfinite(result.fps)) return 30;
    return result.fps;
}

Box extrapolateBox(const FaceTrack& track, int32_t ref, int32_t other, int32_t target, double fps) {
    const Box& from = track.boxes[ref];
    const int32_t refFrame = track.frames[ref], otherFrame = track.frames[other];
    float vx = 0, vy = 0;
    if (std::abs(ref - other) >= 2 && refFrame != otherFrame) {
        float span = (float)(otherFrame - refFrame);
        vx = (boxCentreX(track.boxes[other]) - boxCentreX(from)) / span;
        vy = (boxCentreY(track.boxes[other]) - boxCentreY(from)) / span;
    }
    float steps = (float)(target - refFrame);
    float dx = steps * vx, dy = steps * vy;
    // A face never runs further than its own size from where it was last seen.
    float length = std::hypot(dx, dy), limit = boxSize(from);
    if (length > limit) {
        dx *= limit / length;
        dy *= limit / length;
    }
    return scaleAboutCentre(moveBox(from, dx, dy), growth(refFrame - target, fps));
}

bool atPictureEdge(const FaceTrack& track, bool atEnd, int32_t width, int32_t height, double fps) {
    const int32_t count = (int32_t)track.frames.size();
    const int32_t e = atEnd ? count - 1 : 0;
    const Box& b = track.boxes[e];
    const float margin = 0.1f * boxWidth(b);
    if (b.x1 < margin || b.y1 < margin || b.x2 > width - margin || b.y2 > height - margin) return true;
    const int32_t ahead = frameCount(0.5 * fps);
    int32_t other;
    if (count < 6) other = atEnd ? 0 : count - 1;
    else other = atEnd ? count - 5 : 4;
    Box x = extrapolateBox(track, e, other, track.frames[e] + (atEnd ? ahead : -ahead), fps);
    float cx = boxCentreX(x), cy = boxCentreY(x);
    return cx < 0 || cx > width || cy < 0 || cy > height;
}

void finishTracks(ScanResult& result) {
    const int32_t n = (int32_t)result.frameTimes.size();
    result.regions.assign(n, {});
    result.faces.clear();
    result.smallCount = 0;
    if (n == 0) return;
    result.segments.resize(n, result.segments.empty() ? 0 : result.segments.back());
    const double fps = effectiveRate(result);

    validate(result, n);
    if (!result.isPhoto)
        while (stitchPass(result, fps)) {
        }

    std::vector<Range> ranges(result.tracks.size());
    for (size_t t = 0; t < result.tracks.size(); t++)
        if (!result.tracks[t].dead) ranges[t] = extend(result, result.tracks[t], n, fps);
    fillRegions(result, ranges, fps);
    listFaces(result, fps);
}
