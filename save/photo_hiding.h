#pragma once
// Hiding faces in a photo: the regions of its one frame minus the kept faces,
// plus the drawn boxes present in frame 0, scaled from the photo's size to the
// picture at hand (the full-size photo when saving, the smaller preview on
// screen). Any thread; reads only its inputs.
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/rgb_image.h"
#include "effects/effect.h"
#include "effects/pixel_view.h"
#include "track/drawn.h"
#include "track/scan_result.h"

// out becomes a copy of picture with the faces hidden. picture may be the photo
// itself or a scaled copy of it; boxes follow its size. False once stop (may
// be null) is set, with out part-hidden, within a row of the hiding.
bool hidePhotoCopy(const RgbImage& picture, const ScanResult& result, const std::vector<uint8_t>& keepVisible,
                   const std::vector<Drawn>& drawn, Effect effect, EffectScratch& scratch, RgbImage& out,
                   const std::atomic<bool>* stop = nullptr);
