// media/nal_reference: reading the reference marking of H.264 and HEVC samples.
#include "media/nal_reference.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

NalLayout nalLayout(int32_t codecId, const uint8_t* extradata, size_t size) {
    NalLayout layout;
    if (!extradata) return layout;
    if (codecId == AV_CODEC_ID_H264 && size >= 7 && extradata[0] == 1) {
        layout.codec = 1;
        layout.lengthSize = (extradata[4] & 3) + 1;
    } else if (codecId == AV_CODEC_ID_HEVC && size >= 23 && extradata[0] == 1) {
        // numTemporalLayers (3 bits) and lengthSizeMinusOne (2 bits) share byte 21.
        layout.codec = 2;
        layout.lengthSize = (extradata[21] & 3) + 1;
        const int32_t layers = (extradata[21] >> 3) & 7;
        layout.topLayer = layers > 0 ? layers - 1 : -1;
    }
    if (layout.lengthSize == 3) layout = NalLayout();  // not a length ISO/IEC 14496-15 allows
    return layout;
}

bool unreferencedPicture(const NalLayout& layout, const uint8_t* data, size_t size) {
    if (layout.codec == 0 || !data) return false;
    // Without the sub-layer count, only a picture on sub-layer 0 of a stream that
    // has no others could be judged; the count is not there, so nothing is.
    if (layout.codec == 2 && layout.topLayer < 0) return false;
    bool slices = false;
    size_t at = 0;
    while (at < size) {
        if (size - at < size_t(layout.lengthSize)) return false;
        size_t length = 0;
        for (int32_t i = 0; i < layout.lengthSize; ++i) length = length << 8 | data[at + size_t(i)];
        at += size_t(layout.lengthSize);
        if (length == 0 || length > size - at) return false;
        const uint8_t* nal = data + at;
        at += length;
        if (layout.codec == 1) {
            const int32_t type = nal[0] & 31;
            if (type < 1 || type > 5) continue;  // not a slice
            if (nal[0] & 0x60) return false;     // nal_ref_idc
            slices = true;
        } else {
            if (length < 2) return false;
            const int32_t type = (nal[0] >> 1) & 63, temporalId = (nal[1] & 7) - 1;
            if (type >= 32) continue;  // parameter sets, SEI and the like
            if (type > 14 || type % 2 != 0 || temporalId != layout.topLayer) return false;
            slices = true;
        }
    }
    return slices;
}
