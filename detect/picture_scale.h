#pragma once
// detect/picture_scale: picture scaling for the detector: whole-factor shrinking by
// block means, and a photo resized to the blue, green, red picture the network
// reads. Any thread; sums are kept in per-thread buffers.
#include <cstdint>
#include <vector>

#include "base/rgb_image.h"

// Read-only 8-bit pixels: `bytes` per pixel, rows `stride` bytes apart.
struct BytePlane {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bytes = 1;
};

// Shrinks plane by a whole factor into out: floor(w / factor) x floor(h / factor)
// pixels of the same bytes, packed rows; each byte is the rounded mean of its
// factor x factor block. Rows and columns past the last whole block are ignored.
// Returns the shrunk plane, which points into out.
BytePlane boxShrink(const BytePlane& plane, int32_t factor, std::vector<uint8_t>& out);

// A 10-bit plane (one uint16 a sample, value in the low bits, rows `strideBytes`
// apart) shrunk by a whole factor (1: the same size) into 8-bit samples: each byte is
// the rounded mean of its block's samples each first rounded to 8 bits, so the bytes
// are boxShrink's of the plane narrowed sample by sample.
BytePlane boxShrinkNarrowed(const uint16_t* data, int32_t width, int32_t height, int32_t strideBytes, int32_t factor,
                            std::vector<uint8_t>& out);

// Resizes the photo to targetWidth x targetHeight pixels of blue, green, red bytes
// (rows packed) into out: a copy at the same size, otherwise a whole-factor shrink
// where it helps and bilinear sampling.
void resizeToBgr(const RgbImage& photo, int32_t targetWidth, int32_t targetHeight, std::vector<uint8_t>& out);
