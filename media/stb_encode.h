#pragma once
// media/stb_encode: stb's JPEG and PNG encoders, run so that a stop request
// ends them within moments. stb has no way to stop: its writer's allocations,
// moves and output calls are routed through us (media/stb_impl), and once the
// stop flag is set the next of them unwinds the encoder, freeing everything it
// allocated. A 100-megapixel encode takes seconds; a stop is seen at the next
// row of PNG filtering, every few bytes of PNG compression and every 64 bytes
// of JPEG output. Any thread, one encode at a time per thread.
#include <atomic>
#include <cstdint>

enum class EncodeEnd { Done, Failed, Stopped };

// The output of an encode, a piece at a time.
using EncodeWrite = void (*)(void* context, void* data, int size);

// JPEG of width x height 4-byte pixels (alpha ignored) at quality 1 to 100.
EncodeEnd encodeJpeg(EncodeWrite write, void* context, int width, int height, const uint8_t* pixels, int quality,
                     const std::atomic<bool>& stop);
// PNG of width x height 4-byte pixels in memory: on Done, png and length hold
// the file, to be freed with freePngMemory; otherwise png is null.
EncodeEnd encodePng(const uint8_t* pixels, int width, int height, const std::atomic<bool>& stop, unsigned char*& png,
                    int& length);
void freePngMemory(unsigned char* data);
// The zlib stream of size bytes (for a PNG's compressed chunks), freed with
// freePngMemory; null on failure.
unsigned char* zlibCompress(const uint8_t* data, int size, int& length);
