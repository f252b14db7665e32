#pragma once
// effects/hide_in_frame: hides boxes directly in a decoded 4:2:0 frame (NV12 or
// I420), in place and without colour conversion; the save path calls it for
// every frame. Boxes are widened to even luma coordinates so that the chroma
// planes (box and strength halved) stay in step with luma.
#include <cstdint>
#include <span>

#include "base/box.h"
#include "base/yuv.h"
#include "effects/effect.h"
#include "effects/pixel_view.h"

void hideInFrame(Yuv& frame, std::span<const Box> boxes, Effect effect, EffectScratch& scratch);
// Sets every sample of the box's pixel span in the plane to value's length (1 or
// 2) bytes, one sample each plane step.
void fillPlaneRect(const YuvPlane& plane, const Box& box, const uint8_t* value, int32_t length);
