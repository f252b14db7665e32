// media/photo_load: a photo file to an upright RgbImage and the colour
// description its copy keeps. The whole file is read under the 1 GiB limit and
// handed to the decoder of its kind, told by the first bytes as the file's kind
// is everywhere (media/file_access).
#include "base/sentences.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "media/photo_decoders.h"

bool decodePhoto(std::vector<uint8_t>& data, RgbImage& out, PhotoColour& colour, Failure& failure) {
    switch (fileKindOf(data.data(), data.size())) {
        case FileKind::Heif: {
            const bool ok = decodeHeif(data.data(), data.size(), out, colour, failure);
            std::vector<uint8_t>().swap(data);
            return ok;
        }
        case FileKind::Webp: {
            const bool ok = decodeWebp(data.data(), data.size(), out, colour, failure);
            std::vector<uint8_t>().swap(data);
            return ok;
        }
        case FileKind::Jpeg:
        case FileKind::Png:
            return decodeJpegOrPng(data, out, colour, failure);
        default:
            out = RgbImage{};
            fail(failure, photoRefusal(data.data(), data.size()));
            return false;
    }
}

bool loadPhoto(const std::string& path, RgbImage& out, PhotoColour& colour, Failure& failure) {
    out = RgbImage{};
    colour = PhotoColour{};
    std::vector<uint8_t> data;
    if (!readWholeFile(path, data, kPhotoFileLimit, failure)) return false;
    return decodePhoto(data, out, colour, failure);
}

bool loadPhoto(const std::string& path, RgbImage& out, Failure& failure) {
    PhotoColour colour;
    return loadPhoto(path, out, colour, failure);
}
