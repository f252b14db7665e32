#pragma once
// media/jpeg_entropy: whether a JPEG's coded picture is all there and can be
// decoded safely. stb's decoder (2.27, Debian's) pads a scan that stops early
// with zero bits and reports success, so a file of a few kilobytes whose header
// announces 100 megapixels came back as a grey picture; it also trusts a
// Huffman table's code counts (more than 256 codes write past the table) and
// reads tables a file never defined. This walk of the markers and the Huffman
// codes (no coefficients, no transform) is what a JPEG must pass before stb
// sees it. Reads only the bytes given; any thread.
#include <cstddef>
#include <cstdint>

enum class JpegCheck {
    Whole,    // followed from its start-of-image to its end-of-image marker
    NoFrame,  // no frame header the decoder reads (8-bit baseline, extended or
              // progressive, of 1, 3 or 4 components) before the walk stopped
    Broken,   // a frame the decoder reads, but not a whole picture
};

// Whole when the walk follows the file from its start-of-image to its
// end-of-image marker: one frame the decoder reads; Huffman tables of at most
// 256 codes that fit their lengths; at least one scan, each naming tables
// defined before it and finding data for every block. A file that is not
// whole never reaches the decoder: besides damaged files, that leaves out a
// height given later by a DNL marker, which is rare. Progressive refinement
// scans of AC coefficients are not followed block by block.
JpegCheck checkJpeg(const uint8_t* data, size_t size);
