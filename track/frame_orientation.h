#pragma once
// Boxes between the upright picture and a decoded frame's own (possibly
// sideways) orientation. rotation is the clockwise turn from frame to upright.
#include <cstdint>

#include "base/box.h"

// The upright box in the coordinates of a decoded frame of width x height.
Box displayToFrame(Box box, int32_t rotation, int32_t width, int32_t height);
// The reverse: a box in a decoded frame of width x height turned upright.
Box frameToDisplay(Box box, int32_t rotation, int32_t width, int32_t height);
