// media/photo_colour: ICC profiles and PNG colour chunks, out of one file and
// into another. Every read is bounded by the bytes given; a profile split in a
// way that does not add up is copied between JPEGs as it stands but not
// carried into another kind.
#include "media/photo_colour.h"

#include <algorithm>
#include <cstring>

#include <stb_image.h>

#include "media/jpeg_markers.h"
#include "media/stb_encode.h"

namespace {

constexpr char kIccMark[] = "ICC_PROFILE";  // with its NUL, 12 bytes start an ICC APP2 segment
constexpr size_t kIccHeader = 14;           // the mark, the segment's number and the count of segments
constexpr size_t kIccSegmentData = 65535 - 2 - kIccHeader;
// Larger profiles are printers' tables, not a photo's; they are not carried.
constexpr size_t kIccLimit = 16 << 20;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The profile in the order of the segments' numbers; empty unless every number
// from 1 to the count is there once.
std::vector<uint8_t> assembleIcc(const std::vector<std::pair<const uint8_t*, size_t>>& segments) {
    const size_t count = segments.size();
    std::vector<std::pair<const uint8_t*, size_t>> ordered(count, {nullptr, 0});
    for (const auto& [segment, size] : segments) {
        const size_t number = segment[12];
        if (segment[13] != count || number < 1 || number > count || ordered[number - 1].first) return {};
        ordered[number - 1] = {segment + kIccHeader, size - kIccHeader};
    }
    std::vector<uint8_t> icc;
    for (const auto& [data, size] : ordered) icc.insert(icc.end(), data, data + size);
    return icc;
}

// The zlib stream of an iCCP chunk, inflated while it stays under the limit.
std::vector<uint8_t> inflateIcc(const uint8_t* data, size_t size) {
    for (size_t room = 64 << 10; room <= kIccLimit; room *= 4) {
        std::vector<uint8_t> out(room);
        const int n = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out.data()), int(room),
                                              reinterpret_cast<const char*>(data), int(size));
        if (n >= 0) {
            out.resize(size_t(n));
            return out;
        }
    }
    return {};
}

}  // namespace

void readJpegColour(const uint8_t* d, size_t size, PhotoColour& colour) {
    if (!startsAsJpegImage(d, size)) return;
    std::vector<std::pair<const uint8_t*, size_t>> segments;
    size_t pos = 2;
    for (;;) {
        const JpegMark mark = jpegMarkAt(d, size, pos);
        if (mark == JpegMark::Fill) {
            ++pos;
            continue;
        }
        if (mark == JpegMark::NotMarker || mark == JpegMark::End || pos + 4 > size) break;
        const size_t length = jpegSegmentLength(d, pos);
        if (length < 2 || pos + 2 + length > size) break;
        const uint8_t* body = d + pos + 4;
        if (d[pos + 1] == 0xE2 && length - 2 > kIccHeader && std::memcmp(body, kIccMark, 12) == 0) {
            colour.jpegSegments.insert(colour.jpegSegments.end(), d + pos, d + pos + 2 + length);
            segments.push_back({body, length - 2});
        }
        pos += 2 + length;
    }
    if (!segments.empty()) colour.icc = assembleIcc(segments);
}

void readPngColour(const uint8_t* d, size_t size, PhotoColour& colour) {
    if (!startsAsPng(d, size)) return;
    // These chunks come before the image data.
    for (size_t pos = 8; size - pos >= 12;) {
        const uint32_t length = be32(d + pos);
        if (length > size - pos - 12) break;
        const uint8_t* type = d + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) break;
        const bool profile = std::memcmp(type, "iCCP", 4) == 0;
        if (profile || std::memcmp(type, "sRGB", 4) == 0 || std::memcmp(type, "gAMA", 4) == 0 ||
            std::memcmp(type, "cHRM", 4) == 0)
            colour.pngChunks.insert(colour.pngChunks.end(), d + pos, d + pos + 12 + length);
        if (profile && colour.icc.empty()) {
            // A name of 1 to 79 bytes, its NUL, the compression method 0, the zlib stream.
            const uint8_t* body = type + 4;
            const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(body, 0, std::min<size_t>(length, 80)));
            if (nul && nul > body && size_t(nul - body) + 2 <= length && nul[1] == 0)
                colour.icc = inflateIcc(nul + 2, length - size_t(nul - body) - 2);
        }
        pos += 12 + size_t(length);
    }
}

std::vector<uint8_t> jpegColourSegments(const PhotoColour& colour) {
    if (!colour.jpegSegments.empty()) return colour.jpegSegments;
    const size_t count = (colour.icc.size() + kIccSegmentData - 1) / kIccSegmentData;
    if (count == 0 || count > 255) return {};
    std::vector<uint8_t> out;
    out.reserve(count * (4 + kIccHeader) + colour.icc.size());  // also keeps GCC's overflow warning from misreading the inserts
    for (size_t i = 0; i < count; ++i) {
        const size_t from = i * kIccSegmentData, n = std::min(kIccSegmentData, colour.icc.size() - from);
        const size_t length = 2 + kIccHeader + n;
        out.insert(out.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)});
        out.insert(out.end(), kIccMark, kIccMark + 12);
        out.insert(out.end(), {uint8_t(i + 1), uint8_t(count)});
        out.insert(out.end(), colour.icc.begin() + long(from), colour.icc.begin() + long(from + n));
    }
    return out;
}

std::vector<uint8_t> pngColourChunks(const PhotoColour& colour) {
    if (!colour.pngChunks.empty()) return colour.pngChunks;
    if (colour.icc.empty() || colour.icc.size() > kIccLimit) return {};
    int length = 0;
    unsigned char* zlib = zlibCompress(colour.icc.data(), int(colour.icc.size()), length);
    if (!zlib) return {};
    static constexpr char kName[] = "ICC profile";  // with its NUL; then compression method 0
    std::vector<uint8_t> out;
    out.reserve(12 + sizeof kName + 1 + size_t(length));
    put32(out, uint32_t(sizeof kName + 1 + size_t(length)));
    out.insert(out.end(), {'i', 'C', 'C', 'P'});
    out.insert(out.end(), kName, kName + sizeof kName);
    out.push_back(0);
    out.insert(out.end(), zlib, zlib + length);
    freePngMemory(zlib);
    put32(out, crc32(out.data() + 4, out.size() - 4));
    return out;
}
