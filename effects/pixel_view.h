#pragma once
// effects/pixel_view: the picture the effects work on and their reusable buffers.
// A view is any grid of interleaved samples: an RGBA picture (4 channels, alpha
// never changed) or one plane of a video frame (1 channel, or 2 for U,V). Samples
// are bytes, or uint16 for a plane deeper than 8 bits.
#include <cstdint>
#include <vector>

#include "base/box.h"

struct PixelView {
    uint8_t* data = nullptr;  // top-left sample
    int32_t width = 0;        // pixels
    int32_t height = 0;       // pixels
    int32_t stride = 0;       // bytes from one row to the next
    int32_t channels = 1;     // samples a pixel: 1, 2 or 4 (4: the fourth is alpha and stays)
    int32_t bits = 8;         // bits a sample; above 8 each sample is a uint16
};

// Work buffers owned by the caller (one per job) and reused for every box, so
// that a run of boxes and frames stops allocating after the first large box.
// They only grow; new bytes are zero.
struct EffectScratch {
    std::vector<uint8_t> grid;   // the shrunk blur grid, and where results end
    std::vector<uint8_t> spare;  // the other side of each box pass
    std::vector<int32_t> sums;   // running sums of the box passes
    std::vector<uint16_t> mixed;  // the blur grid's rows read across at every column of a box
    std::vector<uint32_t> mixedDeep;  // the same for samples deeper than 8 bits
};

// The pixels a box may change: columns c0..c1 and rows r0..r1, ends excluded,
// each bound limited to the picture. Empty when c0 >= c1 or r0 >= r1.
struct PixelSpan {
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};

PixelSpan pixelSpan(const Box& box, int32_t width, int32_t height);
// The samples of a pixel that an effect changes: 3 for RGBA, else every one.
inline int32_t changedChannels(int32_t channels) { return channels == 4 ? 3 : channels; }

// Where every effect starts: out is box with x clamped into [-M, width + M] and y
// into [-M, height + M], M the larger side. False (skip the box) unless box and
// the clamped box are both at least 1 wide and 1 high.
bool clampEffectBox(const Box& box, int32_t width, int32_t height, Box& out);
// Whether box lies within the bounds clampEffectBox gives, for the effects' asserts.
inline bool isEffectBoxClamped(const Box& box, int32_t width, int32_t height) {
    const float m = float(width > height ? width : height);
    return box.x1 >= -m && box.x2 <= width + m && box.y1 >= -m && box.y2 <= height + m;
}
