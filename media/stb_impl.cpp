// media/stb_impl: the one place stb's image decoder and encoder are compiled,
// from Debian's headers. Only the JPEG and PNG decoders are built, so any other
// format (GIF, BMP, ...) is refused by the decoder itself. The encoder's
// allocations and moves come through the hooks below, which is how an encode
// is stopped (media/stb_encode.h): the hook throws, the throw unwinds stb's
// frames (plain C code compiled here as C++, with nothing to destroy), and
// every block the encoder still held is freed from the list the hooks keep.
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/stb_encode.h"

namespace {

struct EncodeStopped {};

// Each block the encoder holds is linked through a header in front of it.
struct alignas(16) Block {
    Block* previous;
    Block* next;
};

// The encode running on this thread: its stop flag and the blocks it holds.
thread_local const std::atomic<bool>* runningStop = nullptr;
thread_local Block* heldBlocks = nullptr;

void checkStop() {
    if (runningStop && runningStop->load(std::memory_order_relaxed)) throw EncodeStopped();
}

void hold(Block* b) {
    b->previous = nullptr;
    b->next = heldBlocks;
    if (heldBlocks) heldBlocks->previous = b;
    heldBlocks = b;
}

void release(Block* b) {
    if (b->previous) b->previous->next = b->next;
    if (b->next) b->next->previous = b->previous;
    if (heldBlocks == b) heldBlocks = b->next;
}

// A failed allocation throws: stb would go on with a null block.
void* allocate(size_t size) {
    Block* b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!b) throw std::bad_alloc();
    hold(b);
    return b + 1;
}

void* reallocate(void* p, size_t size) {
    checkStop();
    if (!p) return allocate(size);
    Block* b = static_cast<Block*>(p) - 1;
    release(b);
    Block* moved = static_cast<Block*>(std::realloc(b, sizeof(Block) + size));
    if (!moved) {
        hold(b);
        throw std::bad_alloc();
    }
    hold(moved);
    return moved + 1;
}

void unhold(void* p) {
    if (!p) return;
    Block* b = static_cast<Block*>(p) - 1;
    release(b);
    std::free(b);
}

// PNG filtering moves each row and compression trims a hash chain every few
// bytes through here, so this is where a PNG encode sees a stop.
void* move(void* to, const void* from, size_t size) {
    checkStop();
    return std::memmove(to, from, size);
}

// Hands a finished buffer to the caller: a later stopped encode on this
// thread must not free it.
unsigned char* detach(unsigned char* p) {
    if (p) {
        Block* b = reinterpret_cast<Block*>(p) - 1;
        release(b);
        b->previous = b->next = nullptr;
    }
    return p;
}

// Frees what an unwound encode still held.
void releaseAll() {
    while (heldBlocks) unhold(heldBlocks + 1);
}

// Runs one encode with the hooks armed; Stopped when a hook threw for the stop.
template <typename Body>
EncodeEnd runEncode(const std::atomic<bool>& stop, Body body) {
    runningStop = &stop;
    EncodeEnd end = EncodeEnd::Failed;
    try {
        end = body() ? EncodeEnd::Done : EncodeEnd::Failed;
    } catch (const EncodeStopped&) {
        end = EncodeEnd::Stopped;
    } catch (...) {
        releaseAll();
        runningStop = nullptr;
        throw;
    }
    if (end != EncodeEnd::Done) releaseAll();
    runningStop = nullptr;
    return end;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"

// stb_image 2.27 leaves its JPEG decoder's Huffman tables as the heap had them
// until the file defines them, so a scan naming a table the file never defined
// read stale memory (a crash the photo fuzz target found): its blocks come zeroed.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb_image.h>

#define STBIW_MALLOC(size) allocate(size)
#define STBIW_REALLOC(p, size) reallocate(p, size)
#define STBIW_FREE(p) unhold(p)
#define STBIW_MEMMOVE(to, from, size) move(to, from, size)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#pragma GCC diagnostic pop

namespace {

// The JPEG encoder's output passes here on its way out, every 64 bytes.
struct JpegRelay {
    EncodeWrite write;
    void* context;
};

void relayJpeg(void* context, void* data, int size) {
    checkStop();
    const JpegRelay& relay = *static_cast<JpegRelay*>(context);
    relay.write(relay.context, data, size);
}

}  // namespace

EncodeEnd encodeJpeg(EncodeWrite write, void* context, int width, int height, const uint8_t* pixels, int quality,
                     const std::atomic<bool>& stop) {
    JpegRelay relay{write, context};
    return runEncode(stop, [&] { return stbi_write_jpg_to_func(relayJpeg, &relay, width, height, 4, pixels, quality) != 0; });
}

EncodeEnd encodePng(const uint8_t* pixels, int width, int height, const std::atomic<bool>& stop, unsigned char*& png,
                    int& length) {
    png = nullptr;
    length = 0;
    const EncodeEnd end = runEncode(stop, [&] {
        png = stbi_write_png_to_mem(pixels, width * 4, width, height, 4, &length);
        return png != nullptr;
    });
    if (end != EncodeEnd::Done) png = nullptr;  // freed with the rest
    detach(png);
    return end;
}

void freePngMemory(unsigned char* data) { unhold(data); }

unsigned char* zlibCompress(const uint8_t* data, int size, int& length) {
    return detach(stbi_zlib_compress(const_cast<uint8_t*>(data), size, &length, stbi_write_png_compression_level));
}
