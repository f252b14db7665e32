#pragma once
// media/photo_decoders: one decoder per kind of photo, each from a whole file's
// bytes to an upright RgbImage (its kind's orientation applied) and the colour
// description a copy must carry. media/photo_load picks one by the first bytes.
// Each sets failure to its kind's sentence and leaves out empty on failure; a
// shortage of memory is thrown as std::bad_alloc. Any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/failure.h"
#include "base/rgb_image.h"
#include "media/photo.h"

// JPEG and PNG, through stb (media/stb_photo). Consumes data: it is released
// before the decoded pixels are copied.
bool decodeJpegOrPng(std::vector<uint8_t>& data, RgbImage& out, PhotoColour& colour, Failure& failure);
// HEIC, HEIF and AVIF, through libheif (media/heif_photo).
bool decodeHeif(const uint8_t* data, size_t size, RgbImage& out, PhotoColour& colour, Failure& failure);
// WebP, through libwebp (media/webp_photo).
bool decodeWebp(const uint8_t* data, size_t size, RgbImage& out, PhotoColour& colour, Failure& failure);
