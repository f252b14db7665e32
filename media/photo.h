#pragma once
// media/photo: photo files to and from an upright RgbImage. JPEG and PNG are
// decoded by stb, HEIC, HEIF and AVIF by libheif, WebP by libwebp; copies are
// written as JPEG or PNG by stb. This layer owns the limits and their
// sentences, the PNG clean-up, the orientation each kind carries, the colour
// description a copy keeps, the format chosen by the target's name and the
// write through an unnamed temporary file. Knows nothing of faces. Called from
// the scan and save jobs (one at a time); no shared state.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/rgb_image.h"

inline constexpr int64_t kPhotoFileLimit = 1073741824;  // bytes, 1 GiB
inline constexpr int64_t kPhotoPixelLimit = 100000000;  // width x height; exactly this is accepted
inline constexpr int kPhotoJpegQuality = 95;

// What the opened file said about the meaning of its pixel values, for the copy
// to say the same. All empty: sRGB, what viewers assume of a file that says
// nothing. EXIF, XMP, comments and other metadata are never kept.
struct PhotoColour {
    std::vector<uint8_t> icc;           // the ICC profile, whole; empty: none
    std::vector<uint8_t> jpegSegments;  // a JPEG's ICC profile as its APP2 segments, marker to end, in file order
    std::vector<uint8_t> pngChunks;     // a PNG's iCCP, sRGB, gAMA and cHRM chunks, length to CRC, in file order
    bool convertedToSrgb = false;       // the pixels were converted to sRGB: the file's colour description
                                        // has no exact ICC form (a HEIF's HDR transfer, say)
};

// Reads a photo into out, upright (its orientation applied), 4 bytes a pixel,
// and colour with what a copy must carry. The kind is told by the first bytes.
// On failure out is empty and failure says why.
bool loadPhoto(const std::string& path, RgbImage& out, PhotoColour& colour, Failure& failure);
bool loadPhoto(const std::string& path, RgbImage& out, Failure& failure);
// The same from the file's bytes (data is consumed: emptied once decoded).
bool decodePhoto(std::vector<uint8_t>& data, RgbImage& out, PhotoColour& colour, Failure& failure);

// Writes JPEG (quality 95) when the name ends in ".jpg"/".jpeg", else PNG, into an
// unnamed file beside the target that replaces it when complete (media/save_target).
// Only the pixels and the colour description are written: no EXIF (position,
// serial, a thumbnail still showing the faces) or other metadata of the opened
// photo; its orientation is in the pixels. Once stop is set the encode ends
// within moments and false comes back with an empty failure. On any failure or
// stop nothing is left behind and the target is untouched.
bool savePhoto(const RgbImage& picture, const std::string& path, const PhotoColour& colour,
               const std::atomic<bool>& stop, Failure& failure);
bool savePhoto(const RgbImage& picture, const std::string& path, Failure& failure);

// The orientation 1 to 8 of JPEG bytes' EXIF data; 1 (upright) when absent or unreadable.
int readExifOrientation(const uint8_t* data, size_t size);
// The orientation 1 to 8 of PNG bytes' eXIf chunk; 1 when absent or unreadable.
int readPngExifOrientation(const uint8_t* data, size_t size);
// The orientation 1 to 8 in a TIFF block (an EXIF block without its "Exif" header).
int orientationInTiff(const uint8_t* data, size_t size);
// Fills out with the upright picture for stored RGBA pixels of width x height and orientation 2 to 8.
void applyOrientation(const uint8_t* pixels, int32_t width, int32_t height, int orientation, RgbImage& out);

// Cuts zero-length IDAT chunks out of PNG data (other data is left as is).
void removeEmptyIdatChunks(std::vector<uint8_t>& data);
// Why a header that the decoder refused is refused: kPhotoTooLarge when the PNG
// or JPEG header announces more than 100 megapixels, else kPhotoCantBeOpened.
const char* photoRefusal(const uint8_t* data, size_t size);
// True when width x height is not a picture we open (zero, negative or over 100 megapixels).
bool photoTooLarge(int64_t width, int64_t height);
