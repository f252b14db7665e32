#pragma once
// A user box ready for hiding: one box per scanned frame from `first` on.
// Built by the interface from a user box and handed (as a copy) to the player
// and the save job.
#include <cstdint>
#include <vector>

#include "base/box.h"

struct Drawn {
    int32_t first = 0;       // scanned-frame index of boxes[0]
    std::vector<Box> boxes;  // a box with x1 >= x2: no box in that frame
};
