// effects/box_blur: the box-filter passes of the blur. Running sums slide along
// the pass (add the entering value, subtract the leaving one), so the cost per
// value does not depend on the radius; ends repeat the edge value.
#include "effects/box_blur.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "base/vector_clones.h"

// sum * floor(2^24 / n) + 2^23 stays below 2^32 for any sum of n bytes; deeper
// samples take 64 bits.
static inline uint8_t scaled(int32_t sum, uint32_t reciprocal, uint8_t*) {
    return uint8_t((uint32_t(sum) * reciprocal + (1u << 23)) >> 24);
}
static inline uint16_t scaled(int32_t sum, uint32_t reciprocal, uint16_t*) {
    return uint16_t((uint64_t(uint32_t(sum)) * reciprocal + (1u << 23)) >> 24);
}

// Whether the two grids of gw x gh x c bytes share no byte.
template <typename T>
[[maybe_unused]] static bool apart(const T* src, const T* dst, int32_t gw, int32_t gh, int32_t c) {
    const uintptr_t a = uintptr_t(src), b = uintptr_t(dst),
                    n = uintptr_t(gw) * uintptr_t(gh) * uintptr_t(c) * sizeof(T);
    return a + n <= b || b + n <= a;
}

// The running sums of a row are locals, kept in registers: held in memory, each
// byte stored (which may alias anything) would make the next step load them again.
template <typename T, int C>
[[gnu::always_inline]] static inline void rowsOf(const T* src, T* dst, int32_t gw, int32_t gh, int32_t radius) {
    const uint32_t reciprocal = (1u << 24) / uint32_t(2 * radius + 1);
    const int32_t last = gw - 1;
    for (int32_t y = 0; y < gh; ++y) {
        const T* in = src + size_t(y) * gw * C;
        T* out = dst + size_t(y) * gw * C;
        int32_t sums[C];
        for (int ch = 0; ch < C; ++ch) {
            sums[ch] = (radius + 1) * in[ch];
            for (int32_t k = 1; k <= radius; ++k) sums[ch] += in[std::min(k, last) * C + ch];
        }
        for (int32_t x = 0; x < gw; ++x) {
            const T* entering = in + std::min(x + radius + 1, last) * C;
            const T* leaving = in + std::max(x - radius, 0) * C;
            for (int ch = 0; ch < C; ++ch) {
                out[x * C + ch] = scaled(sums[ch], reciprocal, dst);
                sums[ch] += entering[ch] - leaving[ch];
            }
        }
    }
}

template <typename T>
[[gnu::always_inline]] static inline void rows(const T* src, T* dst, int32_t gw, int32_t gh, int32_t c,
                                               int32_t radius) {
    assert(apart(src, dst, gw, gh, c) && c >= 1 && c <= 3);
    switch (c) {
    case 1: rowsOf<T, 1>(src, dst, gw, gh, radius); break;
    case 2: rowsOf<T, 2>(src, dst, gw, gh, radius); break;
    default: rowsOf<T, 3>(src, dst, gw, gh, radius); break;
    }
}

template <typename T>
[[gnu::always_inline]] static inline void columns(const T* src, T* dst, int32_t gw, int32_t gh, int32_t c,
                                                  int32_t radius, int32_t* sums) {
    assert(apart(src, dst, gw, gh, c));
    const uint32_t reciprocal = (1u << 24) / uint32_t(2 * radius + 1);
    const size_t rowBytes = size_t(gw) * c;
    const int32_t last = gh - 1;
    for (size_t i = 0; i < rowBytes; ++i) sums[i] = (radius + 1) * src[i];
    for (int32_t k = 1; k <= radius; ++k) {
        const T* row = src + std::min(k, last) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) sums[i] += row[i];
    }
    for (int32_t y = 0; y < gh; ++y) {
        T* out = dst + y * rowBytes;
        const T* entering = src + std::min(y + radius + 1, last) * rowBytes;
        const T* leaving = src + std::max(y - radius, 0) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            out[i] = scaled(sums[i], reciprocal, dst);
            sums[i] += entering[i] - leaving[i];
        }
    }
}

// Each pass is compiled for every vector width (base/vector_clones.h): the column
// pass runs a whole row of sums at once.
VECTOR_CLONES void boxBlurRows(const uint8_t* src, uint8_t* dst, int32_t gw, int32_t gh, int32_t c,
                               int32_t radius, int32_t*) {
    rows(src, dst, gw, gh, c, radius);
}
VECTOR_CLONES void boxBlurRows(const uint16_t* src, uint16_t* dst, int32_t gw, int32_t gh, int32_t c,
                               int32_t radius, int32_t*) {
    rows(src, dst, gw, gh, c, radius);
}
VECTOR_CLONES void boxBlurColumns(const uint8_t* src, uint8_t* dst, int32_t gw, int32_t gh, int32_t c,
                                  int32_t radius, int32_t* sums) {
    columns(src, dst, gw, gh, c, radius, sums);
}
VECTOR_CLONES void boxBlurColumns(const uint16_t* src, uint16_t* dst, int32_t gw, int32_t gh, int32_t c,
                                  int32_t radius, int32_t* sums) {
    columns(src, dst, gw, gh, c, radius, sums);
}
