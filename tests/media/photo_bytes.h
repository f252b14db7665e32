#pragma once
// Small photo files made in the tests: PNG chunks, EXIF segments, headers that
// announce huge pictures, and files in other formats.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb_image.h"

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);

// A picture of busy, deterministic RGBA content (alpha varies too).
RgbImage busyPicture(int32_t width, int32_t height);

// One PNG chunk with its length and CRC.
Bytes pngChunk(const char type[4], const Bytes& data);
// A PNG of the picture whose image data is split into two IDAT chunks, with a
// zero-length IDAT before the first and another between them when emptyIdats is set.
Bytes pngWithSplitData(const RgbImage& picture, bool emptyIdats);
// Signature and IHDR only (8-bit RGBA), announcing width x height.
Bytes pngHeader(uint32_t width, uint32_t height);
// SOI, a quantisation-free baseline frame header announcing width x height with
// the given component count, and nothing else.
Bytes jpegHeader(uint16_t width, uint16_t height, uint8_t components = 3);

// An APP1 EXIF segment holding one IFD whose orientation entry is of the given type.
Bytes exifSegment(uint32_t orientation, bool bigEndian, uint16_t type = 3);
// The JPEG with the segment inserted right after its SOI marker.
Bytes withSegment(const Bytes& jpeg, const Bytes& segment);

Bytes tinyBmp();
Bytes tinyGif();
