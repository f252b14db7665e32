#pragma once
// The end of a scan: validates the linked tracks, stitches broken ones, extends
// each a little beyond its detections, fills every scanned frame of its range
// with an enlarged box (regions), and lists the faces of the grid. Runs once on
// the scan job, for videos and photos, before the result is shown.
#include <cstdint>

#include "base/box.h"
#include "track/scan_result.h"

void finishTracks(ScanResult& result);

// Frames per second as the finishing rules use it: 30 for photos and unknown rates.
double effectiveRate(const ScanResult& result);

// Whether the track starts (atEnd false) or ends at the picture's edge, or is
// heading out of it.
bool atPictureEdge(const FaceTrack& track, bool atEnd, int32_t width, int32_t height, double fps);

// Box ref of the track carried to frame target along the motion from ref to other,
// the move capped at the box's size, grown with the distance in time.
Box extrapolateBox(const FaceTrack& track, int32_t ref, int32_t other, int32_t target, double fps);
