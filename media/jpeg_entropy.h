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

// True when the walk follows the file from its start-of-image to its end-of-image
// marker: one baseline, extended or progressive frame; Huffman tables of at most
// 256 codes that fit their lengths; every scan naming tables defined before it
// and finding data for every block. False for anything else, which the decoder
// then never sees (arithmetic coding and lossless frames, which stb does not
// read either, and a height left to a DNL marker, which is rare). Progressive
// refinement scans of AC coefficients are not followed block by block.
bool jpegScansWhole(const uint8_t* data, size_t size);
