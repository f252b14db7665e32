// effects/strength: the blur radius and pixel cell for a box's size.
#include "effects/strength.h"

#include <cmath>

int32_t blurStrengthFor(double m) {
    const int32_t r = int32_t(std::round(0.2 * m));
    return r < 3 ? 2 : r;
}

int32_t pixelCellFor(double m) {
    const int32_t s = int32_t(std::round(m / 6));
    return s < 5 ? 4 : s / 2 * 2;
}
