#pragma once
// detect/merge_detections: several sizes, tiles and turns find the same face more
// than once; merging keeps one detection per face, with the best score and its
// turn, and the larger of nearly nested boxes found at the same turn. Pure
// functions; any thread.
#include <vector>

#include "base/detection.h"

// True when a and b cover enough of each other to be one face: overlap above 0.3,
// or more than 0.6 of the smaller box inside the other while the smaller box scores
// below 0.8 (b's score decides between equal areas).
bool sameFace(const Detection& a, const Detection& b);

// Drops weak and empty detections, then merges duplicates, highest score first.
std::vector<Detection> mergeDetections(const std::vector<Detection>& list);
// The same into out (not list), whose storage is reused; nothing else is allocated
// once this thread's working list has grown.
void mergeDetections(const std::vector<Detection>& list, std::vector<Detection>& out);
