// The replaced allocation functions behind tests/support/allocations.h.
#include "tests/support/allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Shared by all threads, hence atomic. The adds and loads only need a correct total and order no
// other memory, so the relaxed add is enough.
static std::atomic<long> gAllocations{0};
static thread_local long tAllocations = 0;
static thread_local long tFailIn = 0;  // allocations on this thread until one fails; 0: none armed
static thread_local bool tFailed = false;

long allocationCount() { return gAllocations.load(); }

long allocationCountOnThisThread() { return tAllocations; }

// Starting a new countdown also forgets an earlier failure, so allocationFailedOnThisThread speaks
// only of the latest arming.
void failAllocationOnThisThread(long n) {
    tFailIn = n;
    tFailed = false;
}

bool allocationFailedOnThisThread() { return tFailed; }

// Every operator new below ends up here; align 0 stands for the default alignment. Both counters
// go up before a failure is decided, so an allocation made to fail is counted too.
static void* countedAllocation(size_t size, size_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    tAllocations += 1;
    // With n = 2 the first allocation lowers tFailIn to 1 and goes on, the second lowers it to 0
    // and throws. At 0 the left test stops the countdown, so later allocations succeed without
    // disarming.
    if (tFailIn > 0 && --tFailIn == 0) {
        tFailed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for a failure below, while operator new has
    // to give a real pointer even for zero bytes.
    size = size ? size : 1;
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at 64 become (100 + 63) / 64 * 64 = 128.
    void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                                 : std::aligned_alloc(align, (size + align - 1) / align * align);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new(size_t size) { return countedAllocation(size, 0); }
void* operator new[](size_t size) { return countedAllocation(size, 0); }
void* operator new(size_t size, std::align_val_t align) { return countedAllocation(size, size_t(align)); }
void* operator new[](size_t size, std::align_val_t align) { return countedAllocation(size, size_t(align)); }
// The nothrow forms turn the exception into null, so an armed failure reaches their callers as a
// null pointer, with tFailed still set.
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
// Memory from both malloc and aligned_alloc is released by free, so every form of delete can
// ignore the size and alignment it is given.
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
