#pragma once
// media/jpeg_entropy: whether a JPEG's coded picture data is all there: no scan
// running out before its last block, none naming a Huffman table the file never
// defined. stb's decoder pads a scan that stops early with zero bits and reports
// success, so a file of a few kilobytes whose header announces 100 megapixels
// would come back as a grey picture; this walk of the Huffman codes (no
// coefficients, no transform) finds such a file before anything is decoded.
// Reads only the bytes given; any thread.
#include <cstddef>
#include <cstdint>

// True when a Huffman-coded scan of the JPEG ends before its last block (at a
// marker or at the end of the file), or names a Huffman table the file has not
// defined before it. False for a complete picture, and for anything the walk
// does not follow (arithmetic coding, lossless frames, a broken header: the
// decoder judges those).
// Progressive refinement scans of AC coefficients are not followed.
bool jpegScansIncomplete(const uint8_t* data, size_t size);
