// media/stb_impl: the one place stb's image decoder and encoder are compiled,
// from Debian's headers. Only the JPEG and PNG decoders are built, so any other
// format (GIF, BMP, ...) is refused by the decoder itself.
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#pragma GCC diagnostic pop

#include "media/stb_png_memory.h"

unsigned char* encodePngToMemory(const unsigned char* pixels, int stride, int width, int height, int channels,
                                 int* length) {
    return stbi_write_png_to_mem(pixels, stride, width, height, channels, length);
}

void freePngMemory(unsigned char* data) { STBIW_FREE(data); }
