#pragma once
// effects/hide_in_picture: hides boxes in an RGBA picture in place (photos, the
// photo preview, the player's preview frames). Boxes are in the picture's own
// pixels, already enlarged; later boxes see the pixels earlier ones changed.
// Alpha never changes and nothing outside a box's pixel span changes.
#include <cstdint>
#include <span>

#include "base/box.h"
#include "effects/effect.h"
#include "effects/pixel_view.h"

void hideInPicture(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, std::span<const Box> boxes,
                   Effect effect, EffectScratch& scratch);
