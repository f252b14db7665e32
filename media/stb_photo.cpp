// media/stb_photo: JPEG and PNG photos through stb. The header is checked
// against the 100-megapixel limit, and a JPEG's markers, tables and coded data
// (media/jpeg_entropy), before anything is decoded; a header the decoder refuses is looked at once
// more, to say why. The orientation is a JPEG's EXIF segment or a PNG's eXIf
// chunk; the colour description is the file's own (media/photo_colour).
#include <climits>
#include <memory>

#include <stb_image.h>

#include "base/sentences.h"
#include "media/jpeg_entropy.h"
#include "media/jpeg_markers.h"
#include "media/photo_colour.h"
#include "media/photo_decoders.h"

struct StbPixelsFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};

bool decodeJpegOrPng(std::vector<uint8_t>& data, RgbImage& out, PhotoColour& colour, Failure& failure) {
    out = RgbImage{};
    colour = PhotoColour{};
    removeEmptyIdatChunks(data);

    // stb reads a JPEG's tables as soon as it looks at the file, trusting them,
    // and fills blocks its data does not reach with grey: it sees only whole ones.
    const bool jpeg = startsAsJpegImage(data.data(), data.size());
    if (jpeg) {
        const JpegCheck check = checkJpeg(data.data(), data.size());
        if (check != JpegCheck::Whole) {
            const char* refusal = photoRefusal(data.data(), data.size());
            fail(failure, check == JpegCheck::Broken && refusal != kPhotoTooLarge ? kPhotoDamaged : refusal);
            return false;
        }
    }
    static_assert(kPhotoFileLimit <= INT_MAX, "stb takes the length as an int");
    const int length = int(data.size());
    int width = 0, height = 0, components = 0;
    if (data.empty() || !stbi_info_from_memory(data.data(), length, &width, &height, &components)) {
        fail(failure, photoRefusal(data.data(), data.size()));
        return false;
    }
    if (photoTooLarge(width, height)) {
        fail(failure, kPhotoTooLarge);
        return false;
    }
    std::unique_ptr<unsigned char, StbPixelsFree> pixels(
        stbi_load_from_memory(data.data(), length, &width, &height, &components, 4));
    if (!pixels || photoTooLarge(width, height)) {
        fail(failure, kPhotoDamaged);
        return false;
    }
    const int orientation =
        jpeg ? readExifOrientation(data.data(), data.size()) : readPngExifOrientation(data.data(), data.size());
    if (jpeg)
        readJpegColour(data.data(), data.size(), colour);
    else
        readPngColour(data.data(), data.size(), colour);
    std::vector<uint8_t>().swap(data);

    if (orientation >= 2 && orientation <= 8) {
        applyOrientation(pixels.get(), width, height, orientation, out);
    } else {
        out.width = width;
        out.height = height;
        out.pixels.assign(pixels.get(), pixels.get() + size_t(width) * height * 4);
    }
    return true;
}
