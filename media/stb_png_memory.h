#pragma once
// media/stb_png_memory: stb's PNG encoder into memory, which its header does not
// declare, and the free that matches its allocator.

// The PNG file of width x height pixels of channels bytes; null on failure.
unsigned char* encodePngToMemory(const unsigned char* pixels, int stride, int width, int height, int channels,
                                 int* length);
void freePngMemory(unsigned char* data);
