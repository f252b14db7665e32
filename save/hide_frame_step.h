#pragma once
// The save job's work on one decoded video frame: the boxes to hide at the
// frame's time (regions of the nearest scanned frame minus the kept faces, plus
// the drawn boxes), turned into the frame's own orientation, hidden in its YUV
// planes. Runs on the save job thread; counting frames and progress is the job's.
#include <cstdint>
#include <vector>

#include "base/yuv.h"
#include "effects/effect.h"
#include "effects/pixel_view.h"
#include "track/drawn.h"
#include "track/scan_result.h"

// What one save job keeps between frames: the box list and the effect buffers.
struct HideFrameState {
    std::vector<Box> boxes;
    EffectScratch scratch;
};

// Hides what must be hidden at time (100 ns) in frame. Returns false when memory
// ran out: nothing more is done to this frame, and the job should give up.
bool hideFacesInFrame(Yuv& frame, int64_t time, const ScanResult& result, const std::vector<uint8_t>& keepVisible,
                      const std::vector<Drawn>& drawn, Effect effect, HideFrameState& state);
