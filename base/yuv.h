#pragma once
// base/yuv: a decoded video frame in 4:2:0, 8 or 10 bits, as the reader delivers
// it and the effects and the detector read it, with the colour codes that say how
// its samples are read. A frame owns its storage or points into someone else's (the
// writer's encoder frames, or a decoder's picture it keeps alive); it is used by one
// thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

// One plane of a frame. step is 1, or 2 for interleaved U,V (U first). Samples are
// bytes in an 8-bit frame and native-endian uint16 (value in the low bits) in a
// deeper one; stride is always in bytes.
struct YuvPlane {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t step = 1;
};

// The colour codes of ITU-T H.273 (as FFmpeg numbers them); 2 is unspecified.
struct YuvColour {
    int32_t matrix = 2;
    int32_t primaries = 2;
    int32_t transfer = 2;
};
inline constexpr int32_t kTransferPq = 16, kTransferHlg = 18;

// One 4:2:0 picture: NV12 (Y + interleaved UV) or, when planar, I420; 10-bit
// frames are planar. The planes may point into storage, so a Yuv moves but never copies.
struct Yuv {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planar = 0;
    uint8_t fullRange = 0;
    int32_t bitDepth = 8;  // 8, or 10 with two bytes a sample
    YuvColour colour;
    YuvPlane planes[3];
    std::vector<uint8_t> storage;
    // What the planes point into when it is not storage, released with the frame.
    std::unique_ptr<void, void (*)(void*)> keep{nullptr, [](void*) {}};

    Yuv() = default;
    Yuv(Yuv&&) = default;
    Yuv& operator=(Yuv&&) = default;
    Yuv(const Yuv&) = delete;
    Yuv& operator=(const Yuv&) = delete;
};

// Gives the frame one zero-filled buffer of W*H + 2*(W/2)*(H/2) samples and packed
// planes; a frame deeper than 8 bits is planar whatever planar says.
void allocateYuv(Yuv& frame, int32_t width, int32_t height, bool planar, int32_t bitDepth = 8);
// Bytes a sample of the frame takes: 1, or 2 above 8 bits.
inline int32_t sampleBytes(const Yuv& frame) { return frame.bitDepth > 8 ? 2 : 1; }
