/*
 * Hashes a file byte by byte in buffered reads, so the result does not depend on how the reads
 * split it.
 */
#include "tests/support/file_hash.h"

#include <cstdio>

uint64_t fileHash(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // An empty file hashes to the non-zero start value, so it can be told from one that did not
    // open.
    if (!f) return 0;
    uint64_t h = 1469598103934665603ull;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < n; ++i) h = (h ^ buffer[i]) * 1099511628211ull;
    std::fclose(f);
    return h;
}
