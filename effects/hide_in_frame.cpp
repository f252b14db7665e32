// effects/hide_in_frame: the picture effects applied plane by plane to a 4:2:0
// frame of 8 or 10 bits. Each box is widened to even luma coordinates, so the chroma box (every
// coordinate halved) covers exactly the same picture area, and chroma gets half
// the strength. A plane's step is its channel count: 1 for Y, U, V; 2 for NV12's UV.
#include "effects/hide_in_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/blur.h"
#include "effects/pixelate.h"
#include "effects/strength.h"

static PixelView viewOf(const YuvPlane& plane, int32_t bits) {
    return {plane.data, plane.width, plane.height, plane.stride, plane.step, bits};
}

// A deeper frame's black box: every sample of the span set to one value.
static void fillDeepRect(const YuvPlane& plane, const Box& box, uint16_t value) {
    if (!plane.data || plane.step != 1) return;
    const PixelSpan s = pixelSpan(box, plane.width, plane.height);
    for (int32_t y = s.r0; y < s.r1; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(plane.data + size_t(y) * plane.stride);
        std::fill(row + s.c0, row + s.c1, value);
    }
}

static bool usable(const YuvPlane& plane) {
    return plane.data && (plane.step == 1 || plane.step == 2 || plane.step == 4);
}

void fillPlaneRect(const YuvPlane& plane, const Box& box, const uint8_t* value, int32_t length) {
    if (!plane.data || plane.step < 1 || length < 1) return;
    const PixelSpan s = pixelSpan(box, plane.width, plane.height);
    if (s.c0 >= s.c1 || s.r0 >= s.r1) return;
    const int32_t n = std::min(length, plane.step);  // never spill into the next sample
    for (int32_t y = s.r0; y < s.r1; ++y) {
        uint8_t* row = plane.data + size_t(y) * plane.stride;
        if (plane.step == 1) {
            std::memset(row + s.c0, value[0], size_t(s.c1 - s.c0));
            continue;
        }
        for (int32_t x = s.c0; x < s.c1; ++x) std::memcpy(row + size_t(x) * plane.step, value, size_t(n));
    }
}

void hideInFrame(Yuv& frame, std::span<const Box> boxes, Effect effect, EffectScratch& scratch) {
    if (!frame.planes[0].data || boxes.empty()) return;
    const int planes = frame.planar && frame.planes[2].data ? 3 : 2;
    for (const Box& original : boxes) {
        Box box;
        if (!clampEffectBox(original, frame.width, frame.height, box)) continue;
        const Box luma{2 * std::floor(box.x1 / 2), 2 * std::floor(box.y1 / 2), 2 * std::ceil(box.x2 / 2),
                       2 * std::ceil(box.y2 / 2)};
        const Box chroma{luma.x1 / 2, luma.y1 / 2, luma.x2 / 2, luma.y2 / 2};
        const double m = std::min(double(luma.x2) - luma.x1, double(luma.y2) - luma.y1);

        if (effect == Effect::Blur || effect == Effect::Pixelate) {
            const int32_t lumaStrength = effect == Effect::Blur ? blurStrengthFor(m) : pixelCellFor(m);
            const int32_t chromaStrength = lumaStrength / 2;
            for (int p = 0; p < planes; ++p) {
                const YuvPlane& plane = frame.planes[p];
                if (!usable(plane)) continue;
                const Box& b = p == 0 ? luma : chroma;
                const int32_t strength = p == 0 ? lumaStrength : chromaStrength;
                if (effect == Effect::Blur) {
                    blurEllipse(viewOf(plane, frame.bitDepth), b, strength, scratch);
                } else {
                    pixelateEllipse(viewOf(plane, frame.bitDepth), b, strength);
                }
            }
            continue;
        }
        if (frame.bitDepth > 8) {
            // Black and neutral grey scale with the depth: 16 << 2 and 128 << 2 at 10 bits.
            const int32_t shift = frame.bitDepth - 8;
            fillDeepRect(frame.planes[0], luma, uint16_t(frame.fullRange ? 0 : 16 << shift));
            for (int p = 1; p < planes; ++p) fillDeepRect(frame.planes[p], chroma, uint16_t(128 << shift));
            continue;
        }
        const uint8_t black = frame.fullRange ? 0 : 16;
        const uint8_t neutral[2] = {128, 128};
        fillPlaneRect(frame.planes[0], luma, &black, 1);
        fillPlaneRect(frame.planes[1], chroma, neutral, std::min(frame.planes[1].step, 2));
        if (planes == 3) fillPlaneRect(frame.planes[2], chroma, neutral, 1);
    }
}
