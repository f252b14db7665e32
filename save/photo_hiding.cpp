// Hidden copies of a photo or of its preview (interface thread or save job).
#include "save/photo_hiding.h"

#include "effects/hide_in_picture.h"
#include "save/regions_at.h"

// Copies the picture, looks up the boxes at time 0, scales them when the sizes differ, and lets
// the effect work on the copy alone.
bool hidePhotoCopy(const RgbImage& picture, const ScanResult& result, const std::vector<uint8_t>& keepVisible,
                   const std::vector<Drawn>& drawn, Effect effect, EffectScratch& scratch, RgbImage& out,
                   const std::atomic<bool>* stop) {
    out.width = picture.width;
    out.height = picture.height;
    out.pixels = picture.pixels;
    if (out.width <= 0 || out.height <= 0 || out.pixels.size() < (size_t)out.width * out.height * 4) return true;
    std::vector<Box> boxes;
    boxesToHideAt(result, 0, keepVisible, drawn, boxes);
    // A 4000x3000 photo previewed at 1000x750 scales by 0.25, so x 800 becomes 200.
    if (result.displayWidth > 0 && result.displayHeight > 0 &&
        (picture.width != result.displayWidth || picture.height != result.displayHeight))
        scaleBoxes(boxes, (float)picture.width / result.displayWidth, (float)picture.height / result.displayHeight);
    hideInPicture(out.pixels.data(), out.width, out.height, out.width * 4, boxes, effect, scratch, stop);
    // Reading stop again here makes a stop set during the hiding return false.
    return !(stop && stop->load());
}
