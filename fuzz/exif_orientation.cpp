// Fuzzes the EXIF orientation reader: it must stay inside the bytes and answer 1 to 8.
#include <cstdint>
#include <cstdlib>

#include "media/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int orientation = readExifOrientation(data, size);
    if (orientation < 1 || orientation > 8) std::abort();
    return 0;
}
