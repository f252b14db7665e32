#pragma once
// The records a scan leaves behind about faces: a face followed through the
// scanned frames (FaceTrack), one box to hide in one frame (Region) and one
// entry of the faces grid (FaceItem). Filled on the scan job by the linker and
// finishTracks; read-only afterwards.
#include <cstdint>
#include <vector>

#include "base/box.h"

struct FaceTrack {
    // One entry per detection, all five the same length; frames strictly increase.
    std::vector<int32_t> frames;  // scanned-frame index of each detection
    std::vector<Box> boxes;       // the detection's box, unchanged
    std::vector<float> scores;
    std::vector<int32_t> tags;
    std::vector<int32_t> turns;   // the detection's turn: 0, or 90 / 270 for a face lying on its side

    float velocity[2] = {0, 0};  // smoothed motion of the box centre per frame index
    uint8_t active = 0;          // takes detections of the coming frames
    uint8_t dead = 0;            // invalid or merged into another track; skipped everywhere
    uint8_t tentative = 0;       // born from an ambiguous detection or beside a resumable track
    uint8_t ended = 0;           // stopped by an ambiguity, or a failed tentative track
    uint8_t resumable = 0;       // ended by ambiguity but long enough to hand on its motion
    float bestQuality = 0;       // largest size x score of its detections
    int32_t bestFrame = -1;      // frame of the detection with bestQuality
    int32_t thumbnail = -1;      // index into ScanResult::thumbnails, -1 for none
};

// One box to hide in one scanned frame, already enlarged.
struct Region {
    Box box;
    int32_t track = -1;  // index into ScanResult::tracks
};

// One face of the grid.
struct FaceItem {
    int32_t track = -1;
    int64_t firstTime = 0;  // 100 ns, time of the first detection
    int64_t lastTime = 0;   // 100 ns, time of the last detection
    int32_t count = 0;      // number of detections
    float medianHeight = 0;
    int32_t thumbnail = -1;  // index into ScanResult::thumbnails, -1 for none
};

constexpr int32_t ThumbnailSide = 96;
constexpr int32_t ThumbnailBytes = ThumbnailSide * ThumbnailSide * 4;  // RGBA
