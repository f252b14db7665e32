// media/jpeg_markers: file signatures and the marker classification of a JPEG walk.
#include "media/jpeg_markers.h"

#include <cstring>

bool startsAsPng(const uint8_t* d, size_t size) { return size >= 8 && std::memcmp(d, kPngSignature, 8) == 0; }

bool startsAsJpegImage(const uint8_t* d, size_t size) { return size >= 2 && d[0] == 0xFF && d[1] == 0xD8; }

bool startsAsJpegFile(const uint8_t* d, size_t size) { return startsAsJpegImage(d, size) && size >= 3 && d[2] == 0xFF; }

JpegMark jpegMarkAt(const uint8_t* d, size_t size, size_t pos) {
    // Tested first so that both bytes can be read: with size 10, pos 9 is already NotMarker.
    if (pos + 1 >= size || d[pos] != 0xFF) return JpegMark::NotMarker;
    const uint8_t marker = d[pos + 1];
    if (marker == 0xFF) return JpegMark::Fill;
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie in the frame range
    // but carry no picture size.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return JpegMark::Frame;
    if (marker == 0xD9 || marker == 0xDA) return JpegMark::End;
    // Stuffed FF 00 and restarts D0 to D7 land here too, without a length; walkJpeg skips them
    // after a scan.
    return JpegMark::Segment;
}
