#pragma once
// Links the detections of a video's scanned frames into face tracks, one frame
// at a time and in frame order, on the scan job. A track continues while its
// predicted box (last box moved by its velocity) matches a detection; two
// tracks competing for a detection, or a detection fitting two tracks about
// equally, end the tracks involved rather than risk swapping faces. The tracks
// are stitched and turned into regions later by finishTracks.
#include <cstdint>
#include <vector>

#include "base/detection.h"
#include "track/face_track.h"

// linkFrame's working lists, kept between frames so that linking allocates
// nothing per frame once they have grown.
struct LinkScratch {
    struct TopTwo {  // best and runner-up of a stream of scores; -1 stands for none
        float best = -1;
        float second = -1;
        int32_t bestOf = -1;
    };
    struct Candidate {
        float score;
        int32_t active;  // position in the active list
        int32_t detection;
    };
    std::vector<int32_t> activeList, result;
    std::vector<TopTwo> resumable, byTrack, byDetection;
    std::vector<Candidate> candidates;
    std::vector<uint8_t> hasCandidate, trackAmbiguous, detectionAmbiguous, trackTaken;
};

struct TrackLinker {
    std::vector<FaceTrack> tracks;
    LinkScratch scratch;
    int32_t maxGap = 1;         // frames a track may go without a detection and stay active
    float missMinWidth = 0;     // box width a first-scale-only search is expected to find
};

// A linker for a video of this frame rate and upright size.
TrackLinker makeTrackLinker(double fps, int32_t displayWidth, int32_t displayHeight);

// At a scene change: no track continues into the new segment.
void endActiveTracks(TrackLinker& linker);

// Links one frame's detections; returns each detection's track index (held by
// the linker until its next frame).
// allScales: the frame was searched at every size, so a missed face was truly absent.
const std::vector<int32_t>& linkFrame(TrackLinker& linker, int32_t frameIndex, const std::vector<Detection>& detections,
                               bool allScales);

// How well the detection continues the track at frameIndex: (0, 1], or -1 for no match.
float matchScore(const FaceTrack& track, int32_t frameIndex, const Detection& detection);

// Appends the detection, updating velocity and the best detection.
void addToTrack(FaceTrack& track, int32_t frameIndex, const Detection& detection);
