// Frame-by-frame linking of detections into face tracks (scan job thread).
// Only active tracks compete for detections; tracks ended by an ambiguity may
// hand their motion to the track that picks the face up again.
#include "track/track_linker.h"

#include <algorithm>
#include <cmath>

#include "base/box_math.h"
#include "track/frame_count.h"

// Grows tracks frame by frame: matchScore predicts where a track should be and rates a detection
// against that, linkFrame decides which track gets which detection, and addToTrack records the
// choice and refreshes the velocity used by the next prediction. Frames must come in ascending
// order, because gaps are counted from a track's last frame. Tracks are added but not removed
// here, so an index into linker.tracks stays good, while a reference to an element may not survive
// the additions at the end of linkFrame.
TrackLinker makeTrackLinker(double fps, int32_t displayWidth, int32_t displayHeight) {
    TrackLinker linker;
    linker.maxGap = std::max(1, frameCount(0.4 * fps));
    int32_t maxSide = std::max(displayWidth, displayHeight);
    // A longer side of 1920 gives 1920 * 20 / 640 = 60 pixels. Up to 800 the limit is 0, so
    // linkFrame's width test passes for any proper box.
    linker.missMinWidth = maxSide > 800 ? maxSide * 20.0f / 640.0f : 0.0f;
    return linker;
}

void endActiveTracks(TrackLinker& linker) {
    for (FaceTrack& track : linker.tracks) track.active = 0;
}

float matchScore(const FaceTrack& track, int32_t frameIndex, const Detection& detection) {
    if (track.frames.empty()) return -1;
    float g = (float)(frameIndex - track.frames.back());
    Box predicted = moveBox(track.boxes.back(), track.velocity[0] * g, track.velocity[1] * g);
    // Rejects an empty predicted box, and NaN as well, before its size is used as a divisor.
    if (!(boxWidth(predicted) * boxHeight(predicted) > 0)) return -1;
    Box box = boxOf(detection);
    float predictedSize = boxSize(predicted);
    float ratio = boxSize(box) / predictedSize;
    // The two limits are about each other's reciprocal, so growing and shrinking are treated
    // alike.
    if (!(ratio >= 0.67f && ratio <= 1.5f)) return -1;
    float distance = std::hypot(boxCentreX(box) - boxCentreX(predicted), boxCentreY(box) - boxCentreY(predicted));
    // The allowed distance grows with the gap, as the prediction gets less certain. With a
    // predicted size of 100 and a gap of 3 frames it is (0.6 + 0.1) * 100 = 70, so a centre 35
    // away scores 0.5.
    float reach = (0.6f + 0.05f * (g - 1)) * predictedSize;
    return distance < reach ? 1 - distance / reach : -1;
}

void addToTrack(FaceTrack& track, int32_t frameIndex, const Detection& detection) {
    Box box = boxOf(detection);
    if (!track.frames.empty()) {
        const Box& last = track.boxes.back();
        // Velocity is kept per frame: 12 pixels over a gap of 3 frames count as 4. The minimum of
        // 1 keeps the divisor from being zero.
        float steps = (float)std::max(1, frameIndex - track.frames.back());
        float cx = (boxCentreX(box) - boxCentreX(last)) / steps;
        float cy = (boxCentreY(box) - boxCentreY(last)) / steps;
        // The first measured step replaces the velocity outright, including one handed over by
        // linkFrame, which therefore only serves until the second detection. Later steps are
        // blended in to smooth out jitter.
        if (track.frames.size() == 1) {
            track.velocity[0] = cx;
            track.velocity[1] = cy;
        } else {
            track.velocity[0] = 0.6f * track.velocity[0] + 0.4f * cx;
            track.velocity[1] = 0.6f * track.velocity[1] + 0.4f * cy;
        }
    }
    track.frames.push_back(frameIndex);
    track.boxes.push_back(box);
    track.scores.push_back(detection.score);
    track.tags.push_back(detection.tag);
    track.turns.push_back(detection.turn);
    float quality = boxSize(box) * detection.score;
    // Strictly greater, so on equal quality the earlier frame stays the best.
    if (quality > track.bestQuality) {
        track.bestQuality = quality;
        track.bestFrame = frameIndex;
    }
}

namespace {

using TopTwo = LinkScratch::TopTwo;
using Candidate = LinkScratch::Candidate;

// A score equal to the best lands in second place, so a tie shows up as a gap of zero and counts
// as unsure.
void offer(TopTwo& top, float score, int32_t who) {
    if (score > top.best) {
        top.second = top.best;
        top.best = score;
        top.bestOf = who;
    } else if (score > top.second) {
        top.second = score;
    }
}

// Too close to call: the runner-up is within 0.15 of the best.
bool unsure(const TopTwo& top) { return top.second >= 0 && top.best - top.second < 0.15f; }

}  // namespace

const std::vector<int32_t>& linkFrame(TrackLinker& linker, int32_t frameIndex, const std::vector<Detection>& detections,
                                      bool allScales) {
    std::vector<FaceTrack>& tracks = linker.tracks;
    LinkScratch& k = linker.scratch;
    const int32_t m = (int32_t)detections.size();

    // 1. Which tracks take part: active ones compete, resumable ones only score.
    std::vector<int32_t>& activeList = k.activeList;
    std::vector<TopTwo>& resumable = k.resumable;
    activeList.clear();
    resumable.assign(size_t(m), TopTwo{});
    for (int32_t i = 0; i < (int32_t)tracks.size(); i++) {
        FaceTrack& track = tracks[i];
        if (track.dead || track.frames.empty() || frameIndex - track.frames.back() > linker.maxGap) {
            track.active = 0;
            track.resumable = 0;
        } else if (track.active) {
            activeList.push_back(i);
        } else if (track.resumable && m > 0) {
            // Resumable tracks only bid here. Their best score is the bar that an active track
            // must reach in step 2.
            for (int32_t j = 0; j < m; j++) offer(resumable[j], matchScore(track, frameIndex, detections[j]), i);
        }
    }

    // 2. Candidates: an active track may take a detection only when it fits it at
    // least as well as any resumable track does.
    const int32_t a = (int32_t)activeList.size();
    std::vector<Candidate>& candidates = k.candidates;
    std::vector<uint8_t>& hasCandidate = k.hasCandidate;
    candidates.clear();
    hasCandidate.assign(size_t(m), 0);
    for (int32_t t = 0; t < a; t++) {
        for (int32_t j = 0; j < m; j++) {
            float s = matchScore(tracks[activeList[t]], frameIndex, detections[j]);
            if (s > 0 && s >= resumable[j].best) {
                candidates.push_back({s, t, j});
                hasCandidate[j] = 1;
            }
        }
    }

    // 3, 4. Ambiguity: a track or a detection whose two best candidates are close.
    std::vector<TopTwo>& byTrack = k.byTrack;
    std::vector<TopTwo>& byDetection = k.byDetection;
    byTrack.assign(size_t(a), TopTwo{});
    byDetection.assign(size_t(m), TopTwo{});
    for (const Candidate& c : candidates) {
        offer(byTrack[c.active], c.score, c.detection);
        offer(byDetection[c.detection], c.score, c.active);
    }
    std::vector<uint8_t>& trackAmbiguous = k.trackAmbiguous;
    std::vector<uint8_t>& detectionAmbiguous = k.detectionAmbiguous;
    trackAmbiguous.assign(size_t(a), 0);
    detectionAmbiguous.assign(size_t(m), 0);
    for (const Candidate& c : candidates) {
        // Doubt on one side marks both. A track scoring 0.8 and 0.7 on two detections is unsure,
        // so the track and both detections are left out of the assignment.
        if (unsure(byTrack[c.active]) || unsure(byDetection[c.detection])) {
            trackAmbiguous[c.active] = 1;
            detectionAmbiguous[c.detection] = 1;
        }
    }

    // 5. Greedy assignment, best score first; equal scores keep the order the
    // candidates were listed in (track, then detection), without a stable sort's buffer.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        // The order has to be total: ties are broken by position, so the outcome doesn't depend on
        // how std::sort arranges equal scores.
        if (x.score != y.score) return x.score > y.score;
        return x.active != y.active ? x.active < y.active : x.detection < y.detection;
    });
    std::vector<int32_t>& result = k.result;
    std::vector<uint8_t>& trackTaken = k.trackTaken;
    result.assign(size_t(m), -1);
    trackTaken.assign(size_t(a), 0);
    for (const Candidate& c : candidates) {
        if (trackAmbiguous[c.active] || detectionAmbiguous[c.detection]) continue;
        if (trackTaken[c.active] || result[c.detection] >= 0) continue;
        const int32_t chosen = activeList[c.active];
        addToTrack(tracks[chosen], frameIndex, detections[c.detection]);
        trackTaken[c.active] = 1;
        result[c.detection] = chosen;
    }

    // 6. Ending: ambiguous tracks stop; a young tentative track that a thorough
    // search did not find again was probably a false start.
    for (int32_t t = 0; t < a; t++) {
        FaceTrack& track = tracks[activeList[t]];
        // Counted after step 5, so a detection added on this frame is included.
        bool few = track.frames.size() < 3;
        // Not finding a face says something only if the search could have found it: either every
        // size was searched or the last box was wide enough.
        bool big = allScales || boxWidth(track.boxes.back()) >= linker.missMinWidth;
        if (trackAmbiguous[t]) {
            track.active = 0;
            track.ended = 1;
            // With fewer than three detections the velocity rests on one measured step at most,
            // too little to hand on.
            track.resumable = few ? 0 : 1;
        } else if (track.tentative && few && big && !trackTaken[t]) {
            track.active = 0;
            track.ended = 1;
        }
    }

    // 7. New tracks for the detections nobody took.
    for (int32_t j = 0; j < m; j++) {
        if (result[j] >= 0) continue;
        FaceTrack track;
        track.active = 1;
        int32_t heir = resumable[j].bestOf;
        track.tentative = (heir >= 0 || detectionAmbiguous[j]) ? 1 : 0;
        // Motion is inherited only when a single resumable track matches and no active track bid
        // for the detection. Otherwise the new track starts without a velocity of its own and is
        // still marked tentative if any resumable track matched.
        if (heir >= 0 && !hasCandidate[j] && resumable[j].second < 0) {
            track.velocity[0] = tracks[heir].velocity[0];
            track.velocity[1] = tracks[heir].velocity[1];
            // The old track has passed on its motion and must not bid on later frames.
            tracks[heir].resumable = 0;
        }
        addToTrack(track, frameIndex, detections[j]);
        // Taken before the push, so it is the index the new track is about to get.
        result[j] = (int32_t)tracks.size();
        tracks.push_back(std::move(track));
    }
    return result;
}
