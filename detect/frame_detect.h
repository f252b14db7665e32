#pragma once
// detect/frame_detect: the faces in one video frame, for the scan's detection
// workers. Any number of workers may call it at once; each uses only buffers of
// its own thread.
#include <cstdint>
#include <vector>

#include "base/detection.h"
#include "base/yuv.h"

// Faces in one video frame, for the scan's detection workers. The frame (rotation 0,
// 90, 180 or 270 clockwise) is searched at its own size when its longer stored side
// is at most 800, else at 640 and, with allScales, at min(side, 1920). detections
// becomes the merged faces in upright full-size pixels. picture keeps the blue,
// green, red picture of the last size searched, with its size and scale (picture
// pixels per full-size pixel), for thumbnails. With turned, the first size is also
// searched turned a quarter turn each way, for faces lying on their side. Uses
// only per-thread buffers.
void detectFrame(const Yuv& frame, int32_t rotation, std::vector<Detection>& detections,
                 std::vector<uint8_t>& picture, int32_t& pictureWidth, int32_t& pictureHeight, float& pictureScale,
                 bool allScales, bool turned);
