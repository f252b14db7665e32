#pragma once
// media/video_colour: how a video's samples are to be read as colour, as one
// record that travels from the decoder through the reader to the encoder. The
// codes are those of ITU-T H.273 (as FFmpeg numbers them). Internal to media/.
#include <cstdint>

struct VideoColour {
    bool fullRange = false;  // samples use 0 to 255, not the video range
    int32_t matrix = 2;      // 2: unspecified
    int32_t primaries = 2;
    int32_t transfer = 2;
};

// Perceptual quantizer (SMPTE ST 2084) or hybrid log-gamma transfer, or BT.2020 primaries.
inline bool isHdr(const VideoColour& c) {
    return c.transfer == 16 || c.transfer == 18 || c.primaries == 9;
}

// The same range, with matrix, primaries and transfer unspecified: how an HDR
// source's copy is written, in standard colour.
inline VideoColour standardColour(const VideoColour& c) {
    VideoColour plain;
    plain.fullRange = c.fullRange;
    return plain;
}
