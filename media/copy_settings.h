#pragma once
// media/copy_settings: the encoder settings of a copy that follow from its source:
// the mean bit rate and the distance between key frames. Internal to media/.
#include <cstdint>
#include <string>

// Mean bit rate of the copy: 0.1 bit per pixel per frame without a source rate,
// otherwise the source's (1.6 times it for HEVC), kept within 0.05 to 0.3.
int64_t copyBitrate(int32_t width, int32_t height, double fps, int64_t sourceBitrate, const std::string& codec);
// Frames between key frames: two seconds, at least 1.
int32_t keyFrameInterval(double fps);
