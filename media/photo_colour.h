#pragma once
// media/photo_colour: the colour description of JPEG and PNG files: found in
// an opened file's bytes, and written into a copy's. A JPEG's ICC profile is
// its run of APP2 "ICC_PROFILE" segments; a PNG's is its iCCP chunk, beside
// the sRGB, gAMA and cHRM chunks. A copy of the same kind gets these bytes
// unchanged; a copy of the other kind (or of a HEIF or WebP) gets the profile
// in its own kind's form. Reads only the bytes given; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/photo.h"

// Fills colour from the bytes of a JPEG or PNG file (what is not there stays empty).
void readJpegColour(const uint8_t* data, size_t size, PhotoColour& colour);
void readPngColour(const uint8_t* data, size_t size, PhotoColour& colour);

// The segments that follow a JPEG copy's JFIF header; empty when there are none.
std::vector<uint8_t> jpegColourSegments(const PhotoColour& colour);
// The chunks that follow a PNG copy's IHDR chunk; empty when there are none.
std::vector<uint8_t> pngColourChunks(const PhotoColour& colour);
