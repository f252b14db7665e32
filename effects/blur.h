#pragma once
// effects/blur: blurs the ellipse inscribed in a box at constant cost per pixel:
// the area around the box is shrunk by a cell u ~ r/4, box-blurred three times
// each way with a radius of about 4 cells, and read back bilinearly.
#include <atomic>
#include <cstdint>

#include "base/box.h"
#include "effects/pixel_view.h"

// box must already be clamped to [-M, size + M]; strength r >= 1. Once stop (may
// be null) is set the blur ends within a row, leaving the ellipse part-blurred.
void blurEllipse(const PixelView& view, const Box& box, int32_t strength, EffectScratch& scratch,
                 const std::atomic<bool>* stop = nullptr);
