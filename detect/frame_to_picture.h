#pragma once
// detect/frame_to_picture: one decoded frame as an upright 8-bit picture of any
// size, for the detector and for previews. Any thread; buffers are per thread.
#include <cstdint>
#include <vector>

#include "base/yuv.h"

// Turns one decoded frame (8 bits, or 10 bits planar) into an 8-bit picture of any size, upright: rotation,
// scaling and colour conversion by the frame's matrix and range in one pass (an HDR
// frame then tone-mapped, detect/hdr_to_sdr), after a whole-factor shrink
// that makes large reductions average the source instead of skipping pixels.
//
// rotation: 0, 90, 180 or 270 degrees clockwise (for 90 and 270 the upright picture
// is frame.height wide). channels 3 gives blue, green, red bytes (the detector's
// order); 4 gives red, green, blue, 255 (previews). out becomes outWidth x outHeight
// x channels bytes, packed rows, all zero when the frame can't be converted.
// Any number of threads may convert at once; buffers are per thread.
void frameToPicture(const Yuv& frame, int32_t rotation, int32_t outWidth, int32_t outHeight, int32_t channels,
                    std::vector<uint8_t>& out);
