#pragma once
// media/nal_reference: whether a compressed H.264 or HEVC picture is one that no
// other picture refers to, read from its NAL unit headers, so that a reader may
// leave it undecoded without changing any other picture. Only length-prefixed
// samples (avcC and hvcC, as MP4 stores them) are read; anything else counts as
// referenced. Internal to media/.
#include <cstddef>
#include <cstdint>

struct NalLayout {
    int32_t codec = 0;       // 1 H.264, 2 HEVC, 0 none: nothing is ever unreferenced
    int32_t lengthSize = 0;  // bytes of each NAL unit's length prefix (1, 2 or 4)
    int32_t topLayer = -1;   // HEVC: the highest temporal sub-layer; -1 when not told
};

// From the stream's codec (AVCodecID) and its decoder configuration record.
NalLayout nalLayout(int32_t codecId, const uint8_t* extradata, size_t size);

// True when every picture slice of the sample is marked as not used for reference:
// H.264 nal_ref_idc 0; HEVC a sub-layer non-reference type (TRAIL_N, TSA_N, STSA_N,
// RADL_N, RASL_N) on the highest sub-layer, since lower sub-layers' _N pictures
// may still be referred to by higher ones. False for a sample that can't be read.
bool unreferencedPicture(const NalLayout& layout, const uint8_t* data, size_t size);
