// The player's hidden preview frame (player thread), and the review's still
// picture (interface thread).
#include "save/render_preview.h"

#include "detect/frame_to_picture.h"
#include "effects/hide_in_picture.h"
#include "save/regions_at.h"

// Converts a decoded frame to an upright RGBA picture, then looks up the boxes for its time,
// scales them from display size to picture size and hides them in place. The second step also
// serves a picture that is already upright.
void renderPreviewFrame(const Yuv& frame, int64_t time, const ScanResult& result, Effect effect,
                        const std::vector<uint8_t>& keepVisible, const std::vector<Drawn>& drawn,
                        int32_t previewWidth, int32_t previewHeight, std::vector<uint8_t>& rgba,
                        EffectScratch& scratch) {
    frameToPicture(frame, result.rotation, previewWidth, previewHeight, 4, rgba);
    // Must follow the conversion, which fills rgba and would overwrite the hiding.
    hideInPreview(rgba.data(), previewWidth, previewHeight, time, result, effect, keepVisible, drawn, scratch);
}

void hideInPreview(uint8_t* rgba, int32_t width, int32_t height, int64_t time, const ScanResult& result,
                   Effect effect, const std::vector<uint8_t>& keepVisible, const std::vector<Drawn>& drawn,
                   EffectScratch& scratch) {
    if (width <= 0 || height <= 0 || result.displayWidth <= 0 || result.displayHeight <= 0) return;
    std::vector<Box> boxes;
    boxesToHideAt(result, time, keepVisible, drawn, boxes);
    // A 1920-wide display shown at 640 scales x by one third, so 900 becomes 300.
    scaleBoxes(boxes, (float)width / result.displayWidth, (float)height / result.displayHeight);
    hideInPicture(rgba, width, height, width * 4, boxes, effect, scratch);
}
