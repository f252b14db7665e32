#pragma once
// detect/simd: the one static Highway target of the detector's kernels. Included only by
// the core's kernel sources, which are all compiled with the same instruction-set flags.
#include <hwy/highway.h>

namespace hn = hwy::HWY_NAMESPACE;
using FloatTag = hn::ScalableTag<float>;
using FloatVec = hn::Vec<FloatTag>;
constexpr int kLanes = int(hn::MaxLanes(FloatTag()));
static_assert(kLanes == 4 || kLanes == 8, "the detector needs a 4- or 8-lane float target");
