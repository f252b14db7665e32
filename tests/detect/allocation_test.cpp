// After a thread's first picture of a size, the network allocates nothing: counted by
// replacing the global allocation functions of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "detect/detection_output.h"
#include "detect/kernels.h"
#include "detect/network.h"

static std::atomic<long> gAllocations{0};

static void* countedAllocation(size_t size, size_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    size = size ? size : 1;
    void* p = align <= alignof(std::max_align_t) ? std::malloc(size) : std::aligned_alloc(align, (size + align - 1) / align * align);
    if (!p) throw std::bad_alloc();
    return p;
}

// Every form is replaced, so nothing allocated by one allocator is freed by another
// (the sanitizer build checks that).
void* operator new(size_t size) { return countedAllocation(size, 0); }
void* operator new[](size_t size) { return countedAllocation(size, 0); }
void* operator new(size_t size, std::align_val_t align) { return countedAllocation(size, size_t(align)); }
void* operator new[](size_t size, std::align_val_t align) { return countedAllocation(size, size_t(align)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocation(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return countedAllocation(size, size_t(align));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t& t) noexcept {
    return operator new(size, align, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// Gather, network and head decoding: everything of a detection but the candidate lists.
static long allocationsOfOneNetworkPass(DetectorScratch& scratch, const std::vector<unsigned char>& picture,
                                        int width, int height) {
    const long before = gAllocations.load();
    imageToBlob(picture.data(), width, height, 3, width * 3, 32, scratch.input);
    runNetwork(scratch.input, loadLayers(), scratch, scratch.heads);
    decodeHeads(scratch.heads, scratch.outputs);
    return gAllocations.load() - before;
}

TEST(DetectorScratch, SecondPictureOfASizeAllocatesNothingInTheNetwork) {
    std::vector<unsigned char> picture(400 * 300 * 3);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = (unsigned char)(i * 31 % 251);
    DetectorScratch scratch;
    loadLayers();
    EXPECT_GT(allocationsOfOneNetworkPass(scratch, picture, 400, 300), 0);  // the counter counts
    EXPECT_EQ(allocationsOfOneNetworkPass(scratch, picture, 400, 300), 0);
    // Storage never shrinks, so a smaller picture after a larger one allocates nothing either.
    EXPECT_EQ(allocationsOfOneNetworkPass(scratch, picture, 200, 150), 0);
    EXPECT_EQ(allocationsOfOneNetworkPass(scratch, picture, 400, 300), 0);
}
