// Fuzzes the look at a photo header the decoder refused (the JPEG marker walk
// and the PNG IHDR read): it must stay inside the bytes and give one of two sentences.
#include <cstdint>
#include <cstdlib>

#include "base/sentences.h"
#include "media/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* sentence = photoRefusal(data, size);
    if (sentence != kPhotoTooLarge && sentence != kPhotoCantBeOpened) std::abort();
    return 0;
}
