#pragma once
// base/vector_clones: a function marked VECTOR_CLONES is compiled three times, for
// AVX-512, for AVX2 and for the x86-64 baseline the rest of the program targets, and
// the widest the CPU has runs (chosen once, as the program loads). For loops the
// compiler turns into vector code: integer steps, or float steps in a file built
// without contraction (-ffp-contract=off), so that every CPU computes the same bytes.
// Templates cannot be cloned by every compiler: a cloned plain function calls them,
// and they are inlined into each clone.
#if defined(__x86_64__)
#define VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VECTOR_CLONES
#endif
