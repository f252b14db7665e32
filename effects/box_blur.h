#pragma once
// effects/box_blur: one box-filter pass over a grid of gw x gh cells with c (1 to 3)
// interleaved byte channels. Each output is the mean of the 2L+1 values at
// offsets -L..L along the pass (ends repeated), as
//   (sum * floor(2^24 / (2L+1)) + 2^23) >> 24,
// a fixed-point reciprocal instead of a division per value. sums holds at
// least gw * c running sums for the column pass (the row pass needs only c and
// keeps them itself). src and dst must not overlap.
#include <cstdint>

void boxBlurRows(const uint8_t* src, uint8_t* dst, int32_t gw, int32_t gh, int32_t c, int32_t radius,
                 int32_t* sums);
void boxBlurColumns(const uint8_t* src, uint8_t* dst, int32_t gw, int32_t gh, int32_t c, int32_t radius,
                    int32_t* sums);
// The same passes over samples deeper than 8 bits.
void boxBlurRows(const uint16_t* src, uint16_t* dst, int32_t gw, int32_t gh, int32_t c, int32_t radius,
                 int32_t* sums);
void boxBlurColumns(const uint16_t* src, uint16_t* dst, int32_t gw, int32_t gh, int32_t c, int32_t radius,
                    int32_t* sums);
