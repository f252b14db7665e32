/*
 * Makes photo files in memory, byte by byte, and moves them to and from disk for the tests. Each
 * PNG chunk written here is framed by pngChunk, which adds length and CRC, while pngWithSplitData
 * runs the real encoder and takes its output apart to regroup the image data. An EXIF segment
 * comes back complete with its marker, so withSegment can splice it into a JPEG unchanged.
 * Builders return their own vector and share no state beyond the constant PNG signature.
 */
#include "tests/media/photo_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "media/stb_encode.h"

// A file that can't be opened gives an empty vector, not an error: the iterator over a failed
// stream equals the end iterator at once.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers a failed open and a failed write, since either leaves the stream in its
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + path);
}

RgbImage busyPicture(int32_t width, int32_t height) {
    RgbImage p{width, height, Bytes(size_t(width) * height * 4)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = p.pixels.data() + (size_t(y) * width + x) * 4;
            // The casts wrap modulo 256. Pixel (1, 0) is 7, 0, 0, 254, and alpha stays within 192
            // to 255.
            px[0] = uint8_t(x * 7 + y);
            px[1] = uint8_t(y * 5);
            px[2] = uint8_t(x * y);
            px[3] = uint8_t(255 - (x + y) % 64);
        }
    return p;
}

static uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    // Inverting on entry and exit lets an earlier result be passed as crc to continue over more
    // bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

static void put32(Bytes& b, uint32_t v) {
    // Most significant byte first, as PNG stores integers: 0x01020304 becomes 1, 2, 3, 4.
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// The builders reserve what they write: besides sparing copies, it keeps GCC's
// overflow warnings from misreading vectors that grow from empty.
Bytes pngChunk(const char type[4], const Bytes& data) {
    Bytes c;
    c.reserve(12 + data.size());
    put32(c, uint32_t(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the skip of four bytes; it is
    // computed before put32 appends to c.
    put32(c, crc32(c.data() + 4, c.size() - 4));
    return c;
}

static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes pngWithSplitData(const RgbImage& picture, bool emptyIdats) {
    int length = 0;
    unsigned char* png = nullptr;
    const std::atomic<bool> never{false};
    if (encodePng(picture.pixels.data(), picture.width, picture.height, never, png, length) != EncodeEnd::Done)
        throw std::runtime_error("cannot encode a PNG");
    const Bytes whole(png, png + length);
    freePngMemory(png);
    Bytes head, idat, tail;
    // Starts after the 8-byte signature; 12 bytes of length, type and CRC are the smallest
    // possible chunk.
    for (size_t pos = 8; pos + 12 <= whole.size();) {
        const uint32_t n = uint32_t(whole[pos]) << 24 | whole[pos + 1] << 16 | whole[pos + 2] << 8 | whole[pos + 3];
        const Bytes chunk(whole.begin() + pos, whole.begin() + pos + n + 12);
        if (std::memcmp(&whole[pos + 4], "IDAT", 4) == 0) {
            idat.insert(idat.end(), whole.begin() + pos + 8, whole.begin() + pos + 8 + n);
        } else {
            (idat.empty() ? head : tail).insert((idat.empty() ? head : tail).end(), chunk.begin(), chunk.end());
        }
        pos += n + 12;
    }
    Bytes out;
    out.reserve(whole.size() + 24);
    out.assign(kSignature, kSignature + 8);
    auto append = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    append(head);
    if (emptyIdats) append(pngChunk("IDAT", {}));
    // The compressed stream runs on across IDAT chunks, so it may be split at any byte; an odd
    // size gives the second half the extra one.
    const size_t half = idat.size() / 2;
    append(pngChunk("IDAT", Bytes(idat.begin(), idat.begin() + half)));
    if (emptyIdats) append(pngChunk("IDAT", {}));
    append(pngChunk("IDAT", Bytes(idat.begin() + half, idat.end())));
    append(tail);
    return out;
}

Bytes pngHeader(uint32_t width, uint32_t height) {
    Bytes ihdr;
    ihdr.reserve(13);
    put32(ihdr, width);
    put32(ihdr, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace 0. The finished
    // result is 33 bytes: 8 of signature and 25 of chunk.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    const Bytes chunk = pngChunk("IHDR", ihdr);
    Bytes out;
    out.reserve(8 + chunk.size());
    out.assign(kSignature, kSignature + 8);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

Bytes jpegHeader(uint16_t width, uint16_t height, uint8_t components) {
    // The frame length counts its own two bytes: 8 + 3 * 3 = 17 for three components.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0, uint8_t(8 + 3 * components), 8, uint8_t(height >> 8), uint8_t(height),
                 uint8_t(width >> 8), uint8_t(width), components};
    for (uint8_t c = 1; c <= components; ++c) out.insert(out.end(), {c, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes exifSegment(uint32_t orientation, bool bigEndian, uint16_t type) {
    Bytes tiff;
    tiff.reserve(64);
    auto p16 = [&](uint32_t v) {
        if (bigEndian) {
            tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)});
        } else {
            tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)});
        }
    };
    auto p32 = [&](uint32_t v) {
        if (bigEndian) {
            p16(v >> 16);
            p16(v & 0xFFFF);
        } else {
            p16(v & 0xFFFF);
            p16(v >> 16);
        }
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    p16(42);
    // The first IFD starts right after the 8-byte TIFF header.
    p32(8);
    p16(2);                       // two entries: the orientation is the second
    p16(0x010F);  // Make: ASCII, four bytes held in the entry
    p16(2);
    p32(4);
    p32(0);
    p16(0x0112);
    p16(type);
    p32(1);
    if (type == 4) {
        p32(orientation);
    } else {
        // A two-byte value sits at the start of the four-byte value field in both byte orders, so
        // the padding follows it.
        p16(orientation);
        p16(0);
    }
    p32(0);
    // The length counts itself (2) and the "Exif" header (6) but not the marker: 38 TIFF bytes
    // give 46, in a segment of 48.
    const size_t length = tiff.size() + 8;
    Bytes seg(10 + tiff.size());
    const uint8_t head[10] = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    std::copy(head, head + 10, seg.begin());
    std::copy(tiff.begin(), tiff.end(), seg.begin() + 10);
    return seg;
}

// The JPEG must hold at least the two bytes of its SOI marker.
Bytes withSegment(const Bytes& jpeg, const Bytes& segment) {
    Bytes out;
    out.reserve(jpeg.size() + segment.size());
    out.assign(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes tinyBmp() {
    // 1 x 1, 24 bits: file header, info header, one padded row.
    Bytes b = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
    b.reserve(58);
    // Zeros fill the rest of the two headers up to offset 54, where the row starts: one red pixel
    // in blue, green, red order and a byte of padding.
    b.resize(54, 0);
    b.insert(b.end(), {0, 0, 255, 0});
    return b;
}

Bytes tinyGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0,
            0,   0,   1,   0,   1,   0,   0,   0x02, 0x02, 0x44, 0x01, 0, 0x3B};
}
