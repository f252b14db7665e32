// media/photo_header: byte-level work on photo files before decoding: the PNG
// clean-up of zero-length IDAT chunks, and the look at a refused header that
// tells "too large" from "can't be opened". Reads only the bytes given.
#include <cstring>

#include "base/sentences.h"
#include "media/photo.h"

static uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool photoTooLarge(int64_t width, int64_t height) {
    return width <= 0 || height <= 0 || width * height > kPhotoPixelLimit;
}

// Compacts in one pass (a reader and a writer position) so that a file of many
// empty chunks costs no more than one of few.
void removeEmptyIdatChunks(std::vector<uint8_t>& data) {
    const size_t size = data.size();
    if (size < 8 || std::memcmp(data.data(), kPngSignature, 8) != 0) return;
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
        if (pos + 1 >= size || d[pos] != 0xFF) return kPhotoCantBeOpened;
        const uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            if (size - (pos + 1) < 10) return kPhotoCantBeOpened;
            pos += 1;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (pos + 9 > size) return kPhotoCantBeOpened;
            return refusalOfSize(be16(d + pos + 7), be16(d + pos + 5));
        }
        if (marker == 0xD9 || marker == 0xDA) return kPhotoCantBeOpened;
        if (pos + 4 > size) return kPhotoCantBeOpened;
        const size_t next = pos + be16(d + pos + 2) + 2;
        if (next > size || size - next < 11) return kPhotoCantBeOpened;
        pos = next;
    }
}

const char* photoRefusal(const uint8_t* d, size_t size) {
    if (size < 4) return kPhotoCantBeOpened;
    if (size >= 24 && std::memcmp(d, kPngSignature, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        // A width or height with the top bit set counts as 2^31, which is always too large.
        const uint32_t w = be32(d + 16), h = be32(d + 20);
        const int64_t width = w & 0x80000000u ? 2147483648LL : int64_t(w);
        const int64_t height = h & 0x80000000u ? 2147483648LL : int64_t(h);
        return refusalOfSize(width, height);
    }
    if (size > 10 && d[0] == 0xFF && d[1] == 0xD8) return jpegRefusal(d, size);
    return kPhotoCantBeOpened;
}
