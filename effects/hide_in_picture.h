#pragma once
// effects/hide_in_picture: hides boxes in an RGBA picture in place (photos, the
// photo preview, the player's preview frames). Boxes are in the picture's own
// pixels, already enlarged; later boxes see the pixels earlier ones changed.
// Alpha never changes and nothing outside a box's pixel span changes.
#include <atomic>
#include <cstdint>
#include <span>

#include "base/box.h"
#include "effects/effect.h"
#include "effects/pixel_view.h"

// Once stop (may be null) is set, the hiding ends within a row of pixels or a
// cell, leaving the picture part-hidden: for a copy that is then thrown away.
void hideInPicture(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, std::span<const Box> boxes,
                   Effect effect, EffectScratch& scratch, const std::atomic<bool>* stop = nullptr);
