#pragma once
// The template tracker that follows a drawn box through a video's luma planes.
// The box's picture is sampled into a small grid (8 to 64 cells a side) and
// searched for in each next frame around where the box's motion predicts it, at
// five nearby sizes, by normalised cross-correlation; integral tables make each
// window's mean and variance cost constant time. A weak match, or a match the
// check calls suspicious, keeps the predicted box; too many in a row, or the box
// leaving the picture, ends the following. Boxes here are in the decoded frame's
// own orientation. One tracker belongs to one thread (the follow job's).
#include <cstdint>
#include <functional>
#include <vector>

#include "base/yuv.h"
#include "base/box.h"

struct BoxTracker {
    int32_t maxMisses = 3;     // weak matches in a row after which following stops
    int32_t maxUncertain = 10; // suspicious matches in a row after which following stops
    // Judges a match (frame orientation): 0 clear, 1 over a known face that was
    // under the box before, 2 suspicious. May be empty.
    std::function<int32_t(const Box&)> check;

    Box box;                       // current box
    float velocity[2] = {0, 0};    // motion of the box per tracked frame
    int32_t nx = 0, ny = 0;        // template grid size, 8 to 64 each
    int32_t misses = 0, uncertain = 0;
    float norm = 0;                // Euclidean norm of the zero-mean template
    float aspect = 1;              // width / height of the box at initialisation
    std::vector<float> templ;      // nx x ny zero-mean samples, row by row
};

// gx x gy cells, row by row, cell (c, r) covering cw x ch pixels from
// (x0 + c cw, y0 + r ch); each the mean of up to 4 x 4 samples, clamped into the plane.
void sampleGrid(const YuvPlane& plane, float x0, float y0, float cw, float ch, int32_t gx, int32_t gy,
                std::vector<float>& out);

// Subtracts the mean; returns the Euclidean norm of what is left.
float zeroMean(std::vector<float>& grid);

// Starts following box in plane. False when the box is too small (under 4 pixels
// a side), its centre is outside the plane, or it has too little contrast to follow.
bool trackerInit(BoxTracker& tracker, const YuvPlane& plane, Box box);

// Finds the box in the next frame's plane (tracker.box). False when following
// should stop: too many weak or suspicious matches, or the box left the picture.
bool trackerStep(BoxTracker& tracker, const YuvPlane& plane);
