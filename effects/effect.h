#pragma once
// effects/effect: the three ways a face is hidden, as the user picks them and the
// save and the player apply them. A plain value.
#include <cstdint>

// How a face is hidden. Any value other than Blur and Pixelate acts as BlackBox.
enum class Effect : int32_t { Blur = 0, Pixelate = 1, BlackBox = 2 };
