#pragma once
// Small photos and videos a test makes with the ffmpeg tool, where the shared
// fixtures are larger than the case needs.
#include <string>

// A grey PNG or JPEG (by path's extension) of 64 x 48 pixels; false when ffmpeg failed.
bool makeTinyPhoto(const std::string& path);
// One second of a 160 x 120 test picture at 10 frames per second (H.264), with
// one second of MP3 sound, which a copy has to convert; false when ffmpeg failed.
bool makeTinyVideoWithMp3(const std::string& path);
