#pragma once
// media/nclx_colour: a colour description given as H.273 code points (a HEIF's
// "nclx" box: primaries, transfer, matrix) turned into what a JPEG copy can
// carry. Where the transfer has an exact ICC form, Little CMS builds the
// equivalent ICC profile from the primaries and the transfer curve; where it
// has none (PQ, HLG, logarithmic), the pixels are converted to sRGB instead.
// Any thread.
#include "base/rgb_image.h"
#include "media/photo.h"

// The description's code points, and the chromaticities (x, y) its primaries
// code stands for (zero where the code names none).
struct ColourCodes {
    int primaries = 2;  // 2: unspecified
    int transfer = 2;
    float red[2] = {}, green[2] = {}, blue[2] = {}, white[2] = {};
};

// What the copy carries for pixels that codes describe: nothing for sRGB (and
// for what is unspecified, which means sRGB), an ICC profile in colour.icc, or
// pixels converted to sRGB in place with colour.convertedToSrgb set.
void carryColourCodes(const ColourCodes& codes, RgbImage& picture, PhotoColour& colour);

// The ICC profile equal to primaries and an exactly representable transfer;
// empty when the transfer has no exact ICC form. Same codes, same bytes.
std::vector<uint8_t> iccForColourCodes(const ColourCodes& codes);
