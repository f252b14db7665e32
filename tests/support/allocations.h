#pragma once
// Counting and failing heap allocations in a test program. A program whose
// tests use these links tests/support/allocations.cpp, which replaces every form
// of the global allocation functions (new and delete), so nothing allocated by
// one allocator is freed by another (the sanitizer build checks that).

// Allocations made so far by every thread.
long allocationCount();
// Allocations made so far by this thread.
long allocationCountOnThisThread();

// Makes the n-th allocation from now on this thread (1: the next one) throw
// std::bad_alloc, once; 0 disarms. Other threads allocate as usual.
void failAllocationOnThisThread(long n);

// Whether the armed allocation failure has been thrown on this thread.
bool allocationFailedOnThisThread();
