#pragma once
// media/picture_conversion: a decoded picture into an 8-bit NV12 or a 10-bit
// planar Yuv frame. Layouts that are that already (or only need U and V
// interleaved) are copied, 10-bit 4:2:0 into 8 bits is rounded (v + 2) >> 2;
// every other layout the decoders give (other deep ones, 4:2:2, 4:4:4, RGB) goes
// through a converter that keeps the picture's range.
// Internal to media/; one converter belongs to one thread.
#include "base/failure.h"
#include "base/yuv.h"

struct AVFrame;
struct SwsContext;

// Keeps the converter set up between pictures of the same layout.
struct PictureConverter {
    SwsContext* context = nullptr;

    PictureConverter() = default;
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    ~PictureConverter();
};

// Copies the top-left into.width x into.height of a decoded picture into the planes
// of into (NV12, or 10-bit planar when into.bitDepth is 10; any strides). False, with why, when the picture is smaller than
// that or can't be converted.
bool convertPicture(PictureConverter& converter, const AVFrame* picture, Yuv& into, Failure& failure);

// Lends a decoded 4:2:0 planar picture of 8 or 10 bits to into without copying it:
// into's planes (its top-left width x height) point into the picture, which into
// keeps alive and picture no longer owns. False, and nothing taken, for any other
// layout or a picture smaller than that.
bool lendPicture(AVFrame*& picture, int32_t width, int32_t height, Yuv& into);
