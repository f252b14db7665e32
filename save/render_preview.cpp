// The player's hidden preview frame (player thread).
#include "save/render_preview.h"

#include "detect/frame_to_picture.h"
#include "effects/hide_in_picture.h"
#include "save/regions_at.h"

void renderPreviewFrame(const Yuv& frame, int64_t time, const ScanResult& result, Effect effect,
                        const std::vector<uint8_t>& keepVisible, const std::vector<Drawn>& drawn,
                        int32_t previewWidth, int32_t previewHeight, std::vector<uint8_t>& rgba,
                        EffectScratch& scratch) {
    frameToPicture(frame, result.rotation, previewWidth, previewHeight, 4, rgba);
    if (previewWidth <= 0 || previewHeight <= 0 || result.displayWidth <= 0 || result.displayHeight <= 0) return;
    std::vector<Box> boxes;
    boxesToHideAt(result, time, keepVisible, drawn, boxes);
    scaleBoxes(boxes, (float)previewWidth / result.displayWidth, (float)previewHeight / result.displayHeight);
    hideInPicture(rgba.data(), previewWidth, previewHeight, previewWidth * 4, boxes, effect, scratch);
}
