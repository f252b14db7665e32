// effects/hide_in_picture: blur, pixelate or black out each box of an RGBA picture.
#include "effects/hide_in_picture.h"

#include <algorithm>

#include "effects/blur.h"
#include "effects/pixelate.h"
#include "effects/strength.h"

// Changes the picture in place, one box after another, so where boxes overlap a later one works on
// pixels already altered. Blur and pixelate take their strength from the box's shorter side; any
// other effect blackens the whole rectangle, not just an ellipse. Once stop is set, the boxes not
// yet begun stay visible.
void hideInPicture(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, std::span<const Box> boxes,
                   Effect effect, EffectScratch& scratch, const std::atomic<bool>* stop) {
    if (!pixels || width <= 0 || height <= 0) return;
    const PixelView view{pixels, width, height, stride, 4};
    for (const Box& original : boxes) {
        // Relaxed order is enough, as nothing read here depends on what was written before the
        // flag was set.
        if (stop && stop->load(std::memory_order_relaxed)) return;
        Box box;
        if (!clampEffectBox(original, width, height, box)) continue;
        const double m = std::min(double(box.x2) - box.x1, double(box.y2) - box.y1);
        if (effect == Effect::Blur) {
            blurEllipse(view, box, blurStrengthFor(m), scratch, stop);
        } else if (effect == Effect::Pixelate) {
            pixelateEllipse(view, box, pixelCellFor(m), stop);
        } else {
            const PixelSpan s = pixelSpan(box, width, height);
            for (int32_t y = s.r0; y < s.r1; ++y) {
                uint8_t* p = pixels + size_t(y) * stride + size_t(s.c0) * 4;
                // The fourth byte, alpha, keeps its value.
                for (int32_t x = s.c0; x < s.c1; ++x, p += 4) p[0] = p[1] = p[2] = 0;
            }
        }
    }
}
