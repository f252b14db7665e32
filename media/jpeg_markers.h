#pragma once
// media/jpeg_markers: the bytes that tell a JPEG or PNG file, and one step of a
// walk over a JPEG's markers. The file kind sniff, the header look after a
// refused photo and the EXIF orientation read all walk with these; each walk
// keeps its own bounds rules. Reads only the bytes given; any thread.
#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The first 8 bytes are the PNG signature.
bool startsAsPng(const uint8_t* data, size_t size);
// The JPEG start-of-image marker FF D8 (a walk over the markers begins after it).
bool startsAsJpegImage(const uint8_t* data, size_t size);
// FF D8 FF: start of image followed by a marker, what a JPEG file is told by.
bool startsAsJpegFile(const uint8_t* data, size_t size);

// What stands at one position of a marker walk.
enum class JpegMark : int32_t {
    NotMarker,  // the byte is not FF: the walk is lost
    Fill,       // FF FF: a fill byte, the marker starts one byte on
    Frame,      // a start-of-frame marker (C0 to CF but C4, C8, CC): a header with the size follows
    End,        // end of image (D9) or start of scan (DA): no header follows
    Segment,    // any other marker, with a 16-bit big-endian length after it
};

// The kind of marker at pos; NotMarker when pos is not below size - 1 (the marker byte is read).
JpegMark jpegMarkAt(const uint8_t* data, size_t size, size_t pos);
// A segment's length field, the 16 bits after the marker; pos + 4 must not pass size.
inline size_t jpegSegmentLength(const uint8_t* data, size_t pos) { return size_t(data[pos + 2]) << 8 | data[pos + 3]; }
