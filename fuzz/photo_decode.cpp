// Fuzzes the photo decoders' entry with whole files: JPEG and PNG (with the
// coded-data walk, the eXIf and colour chunks), HEIC, HEIF and AVIF through
// libheif, WebP through libwebp. Any bytes must give either a picture within
// the limits, its pixels all there, or a sentence; memory may run out only as
// std::bad_alloc.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "media/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    RgbImage picture;
    PhotoColour colour;
    Failure failure;
    try {
        if (decodePhoto(bytes, picture, colour, failure)) {
            if (photoTooLarge(picture.width, picture.height) ||
                picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 4)
                std::abort();
        } else if (failure.sentence.empty() || picture.width != 0 || !picture.pixels.empty()) {
            std::abort();
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
