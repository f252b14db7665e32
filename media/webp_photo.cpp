// media/webp_photo: WebP photos through libwebp, lossy or lossless, with alpha.
// The picture decodes straight into the RgbImage; the container's ICCP chunk
// is the profile a copy carries, and its EXIF chunk's orientation is applied
// as a JPEG's is. An animation is refused: it is not a photo.
#include <cstring>
#include <memory>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>

#include "base/sentences.h"
#include "media/photo_decoders.h"

namespace {

struct DemuxFree {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The ICC profile and the EXIF orientation of an extended (VP8X) file.
int readContainer(const uint8_t* data, size_t size, PhotoColour& colour) {
    const WebPData whole{data, size};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&whole));
    if (!demux) return 1;
    int orientation = 1;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk))
        colour.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
        // Some writers keep the "Exif" header of a JPEG segment in front of the TIFF block.
        const uint8_t* tiff = chunk.chunk.bytes;
        size_t n = chunk.chunk.size;
        if (n >= 6 && std::memcmp(tiff, "Exif\0\0", 6) == 0) tiff += 6, n -= 6;
        orientation = orientationInTiff(tiff, n);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return orientation;
}

}  // namespace

bool decodeWebp(const uint8_t* data, size_t size, RgbImage& out, PhotoColour& colour, Failure& failure) {
    out = RgbImage{};
    colour = PhotoColour{};
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK || features.has_animation) {
        fail(failure, kWebpCantBeDecoded, "WebPGetFeatures", status);
        return false;
    }
    if (photoTooLarge(features.width, features.height)) {
        fail(failure, kPhotoTooLarge);
        return false;
    }
    RgbImage stored{features.width, features.height, {}};
    stored.pixels.resize(size_t(stored.width) * size_t(stored.height) * 4);
    if (!WebPDecodeRGBAInto(data, size, stored.pixels.data(), stored.pixels.size(), stored.width * 4)) {
        fail(failure, kWebpCantBeDecoded, "WebPDecodeRGBAInto");
        return false;
    }
    const int orientation = readContainer(data, size, colour);
    if (orientation >= 2 && orientation <= 8)
        applyOrientation(stored.pixels.data(), stored.width, stored.height, orientation, out);
    else
        out = std::move(stored);
    return true;
}
