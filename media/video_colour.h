#pragma once
// media/video_colour: how a video's samples are to be read as colour, and the HDR
// light levels that go with them, as one record that travels from the decoder
// through the reader to the encoder. The codes are those of ITU-T H.273 (as FFmpeg
// numbers them). Internal to media/.
#include <cstdint>

// The mastering display (SMPTE ST 2086) and content light levels (CTA-861.3) of an
// HDR video, in the units HEVC's SEI messages count.
struct LightLevels {
    bool mastering = false;
    int32_t primaries[3][2] = {};  // green, blue, red x,y in 0.00002
    int32_t whitePoint[2] = {};    // x,y in 0.00002
    int64_t maxLuminance = 0;      // 0.0001 cd/m2
    int64_t minLuminance = 0;
    bool contentLight = false;
    int32_t maxCll = 0, maxFall = 0;  // cd/m2
};

struct VideoColour {
    bool fullRange = false;  // samples use 0 to 255, not the video range
    int32_t matrix = 2;      // 2: unspecified; 0: RGB
    int32_t primaries = 2;
    int32_t transfer = 2;
    int32_t chromaLocation = 0;  // AVChromaLocation; 0: unspecified
    int32_t bitDepth = 8;        // of the decoded samples
    LightLevels light;
};

// Perceptual quantizer (SMPTE ST 2084) or hybrid log-gamma transfer.
inline bool isHdr(const VideoColour& c) {
    return c.transfer == 16 || c.transfer == 18;
}

// A copy is 10-bit HEVC for HDR, for BT.2020 primaries and for any source deeper
// than 8 bits; everything else is 8-bit H.264.
inline bool needsTenBits(const VideoColour& c) {
    return isHdr(c) || c.primaries == 9 || c.bitDepth > 8;
}
