// media/photo_header: byte-level work on photo files before decoding: the PNG
// clean-up of zero-length IDAT chunks, and the look at a refused header that
// tells "too large" from "can't be opened". Reads only the bytes given.
#include <cstring>

#include "base/sentences.h"
#include "media/jpeg_markers.h"
#include "media/photo.h"

static uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool photoTooLarge(int64_t width, int64_t height) {
    return width <= 0 || height <= 0 || width * height > kPhotoPixelLimit;
}

// Compacts in one pass (a reader and a writer position) so that a file of many
// empty chunks costs no more than one of few.
void removeEmptyIdatChunks(std::vector<uint8_t>& data) {
    const size_t size = data.size();
    if (!startsAsPng(data.data(), size)) return;
    uint8_t* d = data.data();
    size_t read = 8, write = 8;
    while (size - read > 11) {
        const uint64_t length = be32(d + read);
        if (length > size - read - 12) break;
        const size_t chunk = size_t(length) + 12;
        if (length == 0 && std::memcmp(d + read + 4, "IDAT", 4) == 0) {
            read += chunk;
            continue;
        }
        if (write != read) std::memmove(d + write, d + read, chunk);
        read += chunk;
        write += chunk;
    }
    if (write == read) return;
    std::memmove(d + write, d + read, size - read);
    data.resize(write + (size - read));
}

static const char* refusalOfSize(int64_t width, int64_t height) {
    return width * height > kPhotoPixelLimit ? kPhotoTooLarge : kPhotoCantBeOpened;
}

static const char* jpegRefusal(const uint8_t* d, size_t size) {
    size_t pos = 2;
    for (;;) {
        switch (jpegMarkAt(d, size, pos)) {
            case JpegMark::NotMarker:
            case JpegMark::End:  // the scan starts (or the image ends) before any frame header
                return kPhotoCantBeOpened;
            case JpegMark::Fill:
                if (size - (pos + 1) < 10) return kPhotoCantBeOpened;
                pos += 1;
                break;
            case JpegMark::Frame:
                if (pos + 9 > size) return kPhotoCantBeOpened;
                return refusalOfSize(be16(d + pos + 7), be16(d + pos + 5));
            case JpegMark::Segment: {
                if (pos + 4 > size) return kPhotoCantBeOpened;
                const size_t next = pos + jpegSegmentLength(d, pos) + 2;
                if (next > size || size - next < 11) return kPhotoCantBeOpened;
                pos = next;
                break;
            }
        }
    }
}

const char* photoRefusal(const uint8_t* d, size_t size) {
    if (size < 4) return kPhotoCantBeOpened;
    if (size >= 24 && startsAsPng(d, size) && std::memcmp(d + 12, "IHDR", 4) == 0) {
        // A width or height with the top bit set counts as 2^31, which is always too large.
        const uint32_t w = be32(d + 16), h = be32(d + 20);
        const int64_t width = w & 0x80000000u ? 2147483648LL : int64_t(w);
        const int64_t height = h & 0x80000000u ? 2147483648LL : int64_t(h);
        return refusalOfSize(width, height);
    }
    if (size > 10 && startsAsJpegImage(d, size)) return jpegRefusal(d, size);
    return kPhotoCantBeOpened;
}
