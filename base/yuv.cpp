// base/yuv: the one place a frame's planes are laid out over its own storage.
#include "base/yuv.h"

#include <cstddef>

// Sizes one buffer for luma and chroma, then points the planes into it, so resizing storage
// afterwards would leave them dangling.
void allocateYuv(Yuv& frame, int32_t width, int32_t height, bool planar, int32_t bitDepth) {
    const int32_t cw = width / 2, ch = height / 2;
    const int32_t b = bitDepth > 8 ? 2 : 1;
    if (b == 2) planar = true;
    frame.width = width;
    frame.height = height;
    frame.planar = planar ? 1 : 0;
    frame.bitDepth = bitDepth > 8 ? bitDepth : 8;
    frame.keep.reset();
    // Odd sizes round chroma down: 5x5 at 8 bits takes 25 + 2*2*2 = 33 bytes.
    frame.storage.assign((size_t(width) * height + 2 * size_t(cw) * ch) * b, 0);
    uint8_t* start = frame.storage.data();
    frame.planes[0] = {start, width, height, width * b, 1};
    if (planar) {
        frame.planes[1] = {start + size_t(width) * height * b, cw, ch, cw * b, 1};
        frame.planes[2] = {frame.planes[1].data + size_t(cw) * ch * b, cw, ch, cw * b, 1};
    } else {
        // Only 8-bit frames get here, so offsets need no b; at 640x480 the U,V pairs start at byte
        // 307200, 640 bytes a row.
        frame.planes[1] = {start + size_t(width) * height, cw, ch, 2 * cw, 2};
        frame.planes[2] = {};
    }
}
