// Fuzzes the PNG clean-up against the plain form of the rule (cut each empty
// IDAT out where it stands, the walk position unchanged), and checks that a
// second pass finds nothing more to cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/photo.h"

static std::vector<uint8_t> plainCleanup(std::vector<uint8_t> d) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (d.size() < 8 || std::memcmp(d.data(), signature, 8) != 0) return d;
    size_t pos = 8;
    while (d.size() - pos > 11) {
        const uint64_t length = uint64_t(d[pos]) << 24 | d[pos + 1] << 16 | d[pos + 2] << 8 | d[pos + 3];
        if (length > d.size() - pos - 12) break;
        if (length == 0 && std::memcmp(&d[pos + 4], "IDAT", 4) == 0) {
            d.erase(d.begin() + long(pos), d.begin() + long(pos) + 12);
        } else {
            pos += size_t(length) + 12;
        }
    }
    return d;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    removeEmptyIdatChunks(bytes);
    if (bytes != plainCleanup(std::vector<uint8_t>(data, data + size))) std::abort();
    std::vector<uint8_t> again = bytes;
    removeEmptyIdatChunks(again);
    if (again != bytes) std::abort();
    return 0;
}
