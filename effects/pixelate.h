#pragma once
// effects/pixelate: the ellipse inscribed in a box as s x s cells of their mean
// colour, the cell grid anchored at the box's top-left corner.
#include <atomic>
#include <cstdint>

#include "base/box.h"
#include "effects/pixel_view.h"

// box must already be clamped to [-M, size + M]; cell >= 1. Once stop (may be
// null) is set the pixelation ends within a band of cells, leaving it part-done.
void pixelateEllipse(const PixelView& view, const Box& box, int32_t cell, const std::atomic<bool>* stop = nullptr);
