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

struct TrackLinker {
    std::vector<FaceTrack> tracks;
    int32_t maxGap = 1;         // frames a track may go without a detection and stay active
    float missMinWidth = 0;     // box width a first-scale-only search is expected to find
};

// A linker for a video of this frame rate and upright size.
TrackLinker makeTrackLinker(double fps, int32_t displayWidth, int32_t displayHeight);

// At a scene change: no track continues into the new segment.
void endActiveTracks(TrackLinker& linker);

// Links one frame's detections; returns each detection's track index.
// allScales: the frame was searched at every size, so a missed face was truly absent.
std::vector<int32_t> linkFrame(TrackLinker& linker, int32_t frameIndex, const std::vector<Detection>& detections,
                               bool allScales);

// How well the detection continues the track at frameIndex: (0, 1], or -1 for no match.
float matchScore(const FaceTrack& track, int32_t frameIndex, const Detection& detection);

// Appends the detection, updating velocity and the best detection.
void addToTrack(FaceTrack& track, int32_t frameIndex, const Detection& detection);
