#pragma once
// Test helpers: a video decoded back into luma planes, and a few measures on them.
#include <cstdint>
#include <string>
#include <vector>

#include "base/box.h"
#include "media/reader.h"

struct DecodedVideo {
    VideoInfo info;
    std::vector<int64_t> times;
    std::vector<std::vector<uint8_t>> luma;  // packed width x height per frame
    int32_t width = 0, height = 0;
};

// False (with the reader's failure) when the video can't be read to the end.
bool decodeVideo(const std::string& path, DecodedVideo& out, Failure& failure);

// Mean luma of frame inside the pixel rectangle (clipped to the frame).
double meanLuma(const DecodedVideo& video, size_t frame, Box rect);
// Mean absolute luma difference of two same-size frames, over pixels inside
// `inside` when it is non-empty, else over pixels outside every box of `outside`.
double meanDifference(const DecodedVideo& a, const DecodedVideo& b, size_t frame, Box inside,
                      const std::vector<Box>& outside);
