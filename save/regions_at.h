#pragma once
// What to hide at a given time: the regions of the nearest scanned frame (no
// interpolation: finishTracks already covers the motion between scanned frames)
// minus the faces kept visible, plus the user's drawn boxes. Boxes are in
// pixels of the upright full-size picture. Reads only what it is given, so the
// player and the save job may call it at once on the same ScanResult.
#include <cstdint>
#include <vector>

#include "base/box.h"
#include "track/drawn.h"
#include "track/nearest_frame.h"
#include "track/scan_result.h"

// Clears out, then appends the region boxes of the frame nearest to time whose
// track is not kept visible (keepVisible: one byte per track, nonzero = keep).
void regionsAt(const ScanResult& result, int64_t time, const std::vector<uint8_t>& keepVisible,
               std::vector<Box>& out);

// Appends each drawn box present in scanned frame `frame`, enlarged 1.2 times about its centre.
void addDrawnBoxes(const std::vector<Drawn>& drawn, int32_t frame, std::vector<Box>& out);

// regionsAt followed by addDrawnBoxes of the same frame: everything to hide at time.
// A photo asks for time 0.
void boxesToHideAt(const ScanResult& result, int64_t time, const std::vector<uint8_t>& keepVisible,
                   const std::vector<Drawn>& drawn, std::vector<Box>& out);

// Multiplies every x by sx and every y by sy (full-size picture to a preview).
void scaleBoxes(std::vector<Box>& boxes, float sx, float sy);
