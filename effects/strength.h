#pragma once
// effects/strength: how strongly a box is blurred or pixelated, from the smaller
// side m of the box in the pixels it is hidden in. The picture effects use the
// values as they are; a video frame's chroma planes, at half size, use half.
// Pure; any thread.
#include <cstdint>

int32_t blurStrengthFor(double m);  // round(0.2 m), at least 2 below 3
int32_t pixelCellFor(double m);     // round(m / 6): 4 below 5, else rounded down to even
