#pragma once
// A photo is a scan of one frame: every detection becomes a track of its own
// at frame 0, with a thumbnail taken from the photo at once. Scan job only.
#include <vector>

#include "base/detection.h"
#include "base/rgb_image.h"
#include "track/scan_result.h"

// Appends one track and one thumbnail per detection, in order.
void addPhotoTracks(ScanResult& result, const RgbImage& photo, const std::vector<Detection>& detections);
