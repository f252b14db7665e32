#pragma once
// One preview frame of the player: a decoded frame turned upright at the
// preview's size, with what must be hidden at its time hidden by the picture
// effects. Player thread; reads only its inputs (copies of the choices).
#include <cstdint>
#include <vector>

#include "base/yuv.h"
#include "effects/effect.h"
#include "effects/pixel_view.h"
#include "track/drawn.h"
#include "track/scan_result.h"

// Hides in an upright RGBA picture of width x height (any size: the boxes are
// scaled from the display size to it) everything that must be hidden at
// `time`. The review's still picture goes through here too.
void hideInPreview(uint8_t* rgba, int32_t width, int32_t height, int64_t time, const ScanResult& result,
                   Effect effect, const std::vector<uint8_t>& keepVisible, const std::vector<Drawn>& drawn,
                   EffectScratch& scratch);

// rgba becomes previewWidth x previewHeight x 4 bytes (all zero when the frame can't be converted).
void renderPreviewFrame(const Yuv& frame, int64_t time, const ScanResult& result, Effect effect,
                        const std::vector<uint8_t>& keepVisible, const std::vector<Drawn>& drawn,
                        int32_t previewWidth, int32_t previewHeight, std::vector<uint8_t>& rgba,
                        EffectScratch& scratch);
