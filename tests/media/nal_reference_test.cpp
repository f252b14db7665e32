// Which compressed pictures nothing refers to, read from their NAL unit headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "media/nal_reference.h"

namespace {

// NAL units behind 4-byte lengths, as MP4 stores them.
std::vector<uint8_t> sample(const std::vector<std::vector<uint8_t>>& nals) {
    // The length leaves out its own four bytes: a NAL unit 41 9A is stored as 00 00 00 02 41 9A.
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& nal : nals) {
        const uint32_t n = uint32_t(nal.size());
        out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

// An HEVC NAL unit header of the type on the sub-layer, and a byte of payload.
std::vector<uint8_t> hevc(int type, int temporalId) {
    // The type sits above the lowest bit of the first byte, and the second byte stores the
    // temporal id plus one. Type 21 on sub-layer 0 gives 2A 01.
    return {uint8_t(type << 1), uint8_t(temporalId + 1), 0xAF};
}

std::vector<uint8_t> avcC() {
    return {1, 100, 0, 40, 0xFF, 0xE1, 0};  // lengthSizeMinusOne 3
}

std::vector<uint8_t> hvcC(int temporalLayers) {
    std::vector<uint8_t> c(23, 0);
    c[0] = 1;
    // Bits 3 to 5 hold the number of temporal layers, the two lowest bits the length size minus
    // one. Two layers give 0x13, and 0 layers means the count is unknown.
    c[21] = uint8_t(temporalLayers << 3 | 3);
    return c;
}

}  // namespace

// True needs proof: at least one slice, and none that may be referenced. In H.264 that is
// nal_ref_idc, bits 5 and 6 of the header, so 0x01 has 0 and 0x21 has 1. An HEVC _N type only
// rules out references from its own sub-layer, so it counts only on the top one. Malformed or
// empty data gives false.
TEST(NalReference, OnlyPicturesNothingReferencesAreUnreferenced) {
    const std::vector<uint8_t> avc = avcC(), oneLayer = hvcC(1), twoLayers = hvcC(2), untold = hvcC(0);
    const NalLayout h264 = nalLayout(AV_CODEC_ID_H264, avc.data(), avc.size());
    const NalLayout h265 = nalLayout(AV_CODEC_ID_HEVC, oneLayer.data(), oneLayer.size());
    const NalLayout layered = nalLayout(AV_CODEC_ID_HEVC, twoLayers.data(), twoLayers.size());
    const NalLayout noLayers = nalLayout(AV_CODEC_ID_HEVC, untold.data(), untold.size());
    const std::vector<uint8_t> sei = {0x06, 0x05, 0x01}, aud264 = {0x09, 0xF0};
    struct Case {
        const char* what;
        // A reference, so the layouts above must stay alive as long as the table.
        const NalLayout& layout;
        std::vector<uint8_t> data;
        bool unreferenced;
    } cases[] = {
        {"H.264 B slice, nal_ref_idc 0, after an SEI", h264, sample({aud264, sei, {0x01, 0x9E}}), true},
        {"H.264 P slice, nal_ref_idc 2", h264, sample({{0x41, 0x9A}}), false},
        {"H.264 IDR", h264, sample({{0x65, 0x88}}), false},
        {"H.264 two slices, the second referenced", h264, sample({{0x01, 0x9E}, {0x21, 0x9E}}), false},
        {"H.264 no slice at all", h264, sample({sei}), false},
        {"HEVC TRAIL_N", h265, sample({hevc(35, 0), hevc(39, 0), hevc(0, 0)}), true},
        {"HEVC RASL_N", h265, sample({hevc(8, 0)}), true},
        {"HEVC TRAIL_R", h265, sample({hevc(1, 0)}), false},
        {"HEVC CRA", h265, sample({hevc(21, 0)}), false},
        {"HEVC TRAIL_N below the top sub-layer", layered, sample({hevc(0, 0)}), false},
        {"HEVC TRAIL_N on the top sub-layer", layered, sample({hevc(0, 1)}), true},
        {"HEVC TSA_N on the top sub-layer", layered, sample({hevc(2, 1)}), true},
        {"HEVC sub-layers untold", noLayers, sample({hevc(0, 0)}), false},
        {"a length beyond the sample", h264, {0, 0, 0, 9, 0x01, 0x9E}, false},
        {"a length cut short", h264, {0, 0, 0}, false},
        {"an empty NAL unit", h264, {0, 0, 0, 0}, false},
        {"no data", h264, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unreferencedPicture(c.layout, c.data.data(), c.data.size()), c.unreferenced) << c.what;

    // Samples in start-code form, or of any other codec, are never judged.
    const std::vector<uint8_t> annexB = {0, 0, 1, 0x01, 0x9E};
    // These bytes begin with 0 where an avcC has its version 1, so they describe no
    // length-prefixed layout.
    const NalLayout raw = nalLayout(AV_CODEC_ID_H264, annexB.data(), annexB.size());
    // The sample is 4 + 2 = 6 bytes, and its temporary vector lives until the call returns. Its
    // slice has nal_ref_idc 0, so the false result comes from the layout.
    EXPECT_FALSE(unreferencedPicture(raw, sample({{0x01, 0x9E}}).data(), 6));
    const NalLayout vp9 = nalLayout(AV_CODEC_ID_VP9, avc.data(), avc.size());
    EXPECT_FALSE(unreferencedPicture(vp9, sample({{0x01, 0x9E}}).data(), 6));
}
