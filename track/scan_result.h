#pragma once
// What one scan of an opened file found. Written by the scan job only (frame
// times, segments, tracks, thumbnails), completed by finishTracks and
// compactThumbnails; afterwards read-only until the next scan, so the screens,
// the player and a save may read it at once. Boxes are in pixels of the upright
// picture, displayWidth x displayHeight.
#include <cstdint>
#include <vector>

#include "track/face_track.h"

struct ScanResult {
    uint8_t isPhoto = 0;
    int32_t frameWidth = 0;   // decoded frame size, before rotation
    int32_t frameHeight = 0;
    int32_t rotation = 0;     // 0, 90, 180 or 270: clockwise turn from frame to upright
    int32_t displayWidth = 0;  // upright size: the coordinate space of every box
    int32_t displayHeight = 0;
    double fps = 0;

    std::vector<int64_t> frameTimes;  // every scanned frame, 100 ns, ascending
    std::vector<uint32_t> segments;   // scene number of each scanned frame
    std::vector<FaceTrack> tracks;    // all tracks, dead ones included
    std::vector<std::vector<Region>> regions;  // per scanned frame, in track order
    std::vector<FaceItem> faces;      // the grid, in display order
    int32_t smallCount = 0;           // tracks too small or brief for the grid; always hidden
    std::vector<std::vector<uint8_t>> thumbnails;  // 96 x 96 RGBA each
};
