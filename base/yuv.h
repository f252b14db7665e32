#pragma once
// base/yuv: a decoded video frame in 8-bit 4:2:0, as the reader delivers it and
// the effects and the detector read it. A frame owns its storage or points into
// someone else's (the writer's encoder frames); it is used by one thread at a time.
#include <cstdint>
#include <vector>

// One plane of a frame. step is 1, or 2 for interleaved U,V (U at the even byte).
struct YuvPlane {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t step = 1;
};

// One 8-bit 4:2:0 picture: NV12 (Y + interleaved UV) or, when planar, I420.
// The planes may point into storage, so a Yuv moves but never copies.
struct Yuv {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planar = 0;
    uint8_t fullRange = 0;
    YuvPlane planes[3];
    std::vector<uint8_t> storage;

    Yuv() = default;
    Yuv(Yuv&&) = default;
    Yuv& operator=(Yuv&&) = default;
    Yuv(const Yuv&) = delete;
    Yuv& operator=(const Yuv&) = delete;
};

// Gives the frame one zero-filled buffer of W*H + 2*(W/2)*(H/2) bytes and packed planes.
void allocateYuv(Yuv& frame, int32_t width, int32_t height, bool planar);
