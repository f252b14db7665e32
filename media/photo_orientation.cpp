// media/photo_orientation: the EXIF orientation of a JPEG (its APP1 segment) or
// a PNG (its eXIf chunk), and the turn that makes a decoded picture upright.
// Every read is bounds-checked against the EXIF block; anything unreadable
// means "already upright" (1).
#include <cstring>

#include "media/jpeg_markers.h"
#include "media/photo.h"

// The TIFF block of an EXIF segment, with its byte order.
struct Tiff {
    // Borrowed, not owned: the file's bytes must outlive this view. Offsets inside the block count
    // from here.
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool bigEndian = false;
};

// A value that does not fit inside the block reads as 0.
static uint32_t tiff16(const Tiff& t, uint64_t at) {
    // The offset is 64-bit, so a 32-bit offset from the file plus a few bytes cannot wrap round
    // and pass this check.
    if (at + 2 > t.size) return 0;
    const uint8_t* p = t.data + at;
    return t.bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}

static uint32_t tiff32(const Tiff& t, uint64_t at) {
    if (at + 4 > t.size) return 0;
    const uint8_t* p = t.data + at;
    return t.bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                       : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int orientationInTiff(const uint8_t* data, size_t size) {
    if (size < 2) return 1;
    Tiff t{data, size, false};
    if (data[0] == 'I' && data[1] == 'I') {
        t.bigEndian = false;
    } else if (data[0] == 'M' && data[1] == 'M') {
        t.bigEndian = true;
    } else {
        return 1;
    }
    // Read in the byte order just chosen; a block too short to hold it reads as 0 and ends here
    // too.
    if (tiff16(t, 2) != 42) return 1;
    const uint64_t ifd = tiff32(t, 4);
    if (ifd + 2 > size) return 1;
    const uint32_t count = tiff16(t, ifd);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + 12 * i;
        // The count comes from the file and may claim up to 65,535 entries; the walk stops at the
        // first one not wholly inside the block.
        if (entry + 12 > size) break;
        if (tiff16(t, entry) != 0x0112) continue;
        // A 16-bit value sits in the first two bytes of the four-byte field. Big-endian 00 06 00
        // 00 is 6 read as 16 bits, but 0x60000 read as 32.
        const uint32_t value = tiff16(t, entry + 2) == 4 ? tiff32(t, entry + 8) : tiff16(t, entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

int readExifOrientation(const uint8_t* d, size_t size) {
    if (size <= 5 || !startsAsJpegImage(d, size)) return 1;
    size_t pos = 2;
    while (size - pos >= 4) {
        const JpegMark mark = jpegMarkAt(d, size, pos);
        if (mark == JpegMark::NotMarker || mark == JpegMark::End) return 1;
        if (mark == JpegMark::Fill) {
            pos += 1;
            continue;
        }
        // A frame header is skipped like any other segment.
        const size_t length = jpegSegmentLength(d, pos);
        // The length counts its own two bytes but not the marker's. This check also keeps pos
        // within size, so the loop's unsigned subtraction cannot wrap.
        if (length < 2 || pos + 2 + length > size) return 1;
        // 16 is the length field (2), the mark (6) and a TIFF header (8). An APP1 segment without
        // the mark is passed over.
        if (d[pos + 1] == 0xE1 && length >= 16 && std::memcmp(d + pos + 4, "Exif\0\0", 6) == 0)
            return orientationInTiff(d + pos + 10, length - 8);
        pos += 2 + length;
    }
    return 1;
}

int readPngExifOrientation(const uint8_t* d, size_t size) {
    if (!startsAsPng(d, size)) return 1;
    for (size_t pos = 8; size - pos >= 12;) {
        const uint64_t length = uint32_t(d[pos]) << 24 | uint32_t(d[pos + 1]) << 16 | uint32_t(d[pos + 2]) << 8 | d[pos + 3];
        if (length > size - pos - 12) return 1;
        // The chunk's data is the TIFF block itself, with no mark to skip.
        if (std::memcmp(d + pos + 4, "eXIf", 4) == 0) return orientationInTiff(d + pos + 8, size_t(length));
        pos += 12 + size_t(length);
    }
    return 1;
}

// The source must not be out's own buffer, which is resized and then overwritten.
void applyOrientation(const uint8_t* pixels, int32_t width, int32_t height, int orientation, RgbImage& out) {
    const bool swaps = orientation >= 5 && orientation <= 8;
    const int32_t ow = swaps ? height : width, oh = swaps ? width : height;
    out.width = ow;
    out.height = oh;
    out.pixels.resize(size_t(ow) * oh * 4);
    const int32_t W = width, H = height;
    for (int32_t y = 0; y < oh; ++y) {
        uint8_t* dst = out.pixels.data() + size_t(y) * ow * 4;
        for (int32_t x = 0; x < ow; ++x) {
            // Each output pixel looks up its source. With orientation 6 and a 3 x 2 source, the
            // output is 2 x 3 and its top left pixel comes from (0, 1), the source's bottom left:
            // a clockwise quarter turn.
            int32_t sx = x, sy = y;
            switch (orientation) {
                case 2: sx = W - 1 - x; sy = y; break;
                case 3: sx = W - 1 - x; sy = H - 1 - y; break;
                case 4: sx = x; sy = H - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = H - 1 - x; break;
                case 7: sx = W - 1 - y; sy = H - 1 - x; break;
                case 8: sx = W - 1 - y; sy = x; break;
                default: break;
            }
            std::memcpy(dst + size_t(x) * 4, pixels + (size_t(sy) * W + sx) * 4, 4);
        }
    }
}
