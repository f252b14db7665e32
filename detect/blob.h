#pragma once
// detect/blob: the network's feature maps. A Blob stores rows x cols pixels, each pixel's
// channels contiguous and padded to whole SIMD vectors. Storage grows and never shrinks,
// so a Blob reused for same-sized pictures stops allocating after its first use.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Channels are padded to multiples of 16 floats, one AVX-512 vector and a whole number of
// vectors of every narrower target, so one layout serves whichever target runs.
constexpr int32_t kBlobLanes = 16;

// Vector-aligned storage, so the kernels may use aligned loads and stores on pixel starts.
template <typename T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlign{64};
    AlignedAllocator() = default;
    template <typename U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
    template <typename U>
    bool operator==(const AlignedAllocator<U>&) const { return true; }
};
using FloatArray = std::vector<float, AlignedAllocator<float>>;

struct Blob {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t channels = 0;     // channels in use per pixel
    int32_t channelStep = 0;  // floats between neighbouring pixels: channels rounded up to kBlobLanes
    FloatArray data;          // pixel (r, c) starts at (r * cols + c) * channelStep
};

// n rounded up to a multiple of kBlobLanes.
int32_t roundUpToLanes(int32_t n);
// n (at least 1) rounded up to a multiple of divisor: a picture's padded side.
int32_t paddedTo(int32_t n, int32_t divisor);

// Sets the shape and fills every float with 0.
void createBlob(Blob& blob, int32_t rows, int32_t cols, int32_t channels);
// Sets the shape; keeps existing floats (also those beyond a smaller shape: data may be
// longer than the shape needs), zero-fills only storage it adds, never shrinks storage.
void reshapeBlob(Blob& blob, int32_t rows, int32_t cols, int32_t channels);

inline float* pixelAt(Blob& b, int32_t r, int32_t c) { return b.data.data() + (size_t(r) * b.cols + c) * b.channelStep; }
inline const float* pixelAt(const Blob& b, int32_t r, int32_t c) {
    return b.data.data() + (size_t(r) * b.cols + c) * b.channelStep;
}
