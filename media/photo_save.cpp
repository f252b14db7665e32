// media/photo_save: an RgbImage to a JPEG or PNG file. Every write and the close
// are checked (stb's own file writers would report a full disk as success); the
// copy is written unnamed beside the target and replaces it only when complete.
// The opened photo's colour description goes in beside the pixels; a stop
// request ends the encode and the write (media/stb_encode), leaving nothing.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "base/sentences.h"
#include "media/photo.h"
#include "media/photo_colour.h"
#include "media/save_target.h"
#include "media/stb_encode.h"

static bool endsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The JPEG encoder's sink: writes while every earlier chunk went out in full,
// and puts the colour segments in after the JFIF header.
struct JpegSink {
    FILE* file = nullptr;
    const std::vector<uint8_t>* colour = nullptr;
    bool started = false;
    bool failed = false;
};

static void put(JpegSink& sink, const uint8_t* data, size_t size) {
    if (!sink.failed && size > 0 && std::fwrite(data, 1, size, sink.file) != size) sink.failed = true;
}

static void writeJpegChunk(void* context, void* data, int size) {
    JpegSink& sink = *static_cast<JpegSink*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t n = size > 0 ? size_t(size) : 0;
    if (!sink.started && n > 0) {
        // The encoder's first piece opens with the start of image and its JFIF segment.
        sink.started = true;
        size_t header = 2;
        if (n >= 6 && bytes[2] == 0xFF && bytes[3] == 0xE0) header = std::min(n, 4 + (size_t(bytes[4]) << 8 | bytes[5]));
        put(sink, bytes, header);
        put(sink, sink.colour->data(), sink.colour->size());
        bytes += header;
        n -= header;
    }
    put(sink, bytes, n);
}

struct PngMemoryFree {
    void operator()(unsigned char* p) const { freePngMemory(p); }
};

// Writes in pieces, so that a stop is seen between them.
static const char* writeAll(FILE* file, const uint8_t* data, size_t size, const std::atomic<bool>& stop, bool& stopped) {
    constexpr size_t kPiece = 4 << 20;
    for (size_t at = 0; at < size; at += kPiece) {
        if (stop.load()) {
            stopped = true;
            return nullptr;
        }
        const size_t n = std::min(kPiece, size - at);
        if (std::fwrite(data + at, 1, n, file) != n) return "fwrite";
    }
    return nullptr;
}

// Encodes the picture into the file; null on success or stop, else the call that failed.
static const char* encode(const RgbImage& picture, bool jpeg, const PhotoColour& colour, FILE* file,
                          const std::atomic<bool>& stop, bool& stopped) {
    if (jpeg) {
        const std::vector<uint8_t> segments = jpegColourSegments(colour);
        JpegSink sink{file, &segments};
        const EncodeEnd end = encodeJpeg(writeJpegChunk, &sink, picture.width, picture.height, picture.pixels.data(),
                                         kPhotoJpegQuality, stop);
        stopped = end == EncodeEnd::Stopped;
        return sink.failed ? "fwrite" : end == EncodeEnd::Failed ? "stbi_write_jpg_to_func" : nullptr;
    }
    unsigned char* encoded = nullptr;
    int length = 0;
    const EncodeEnd end = encodePng(picture.pixels.data(), picture.width, picture.height, stop, encoded, length);
    std::unique_ptr<unsigned char, PngMemoryFree> png(encoded);
    stopped = end == EncodeEnd::Stopped;
    if (stopped) return nullptr;
    constexpr size_t kSignatureAndHeader = 8 + 25;
    if (!png || length < int(kSignatureAndHeader)) return "stbi_write_png_to_mem";
    const std::vector<uint8_t> chunks = pngColourChunks(colour);
    if (std::fwrite(png.get(), 1, kSignatureAndHeader, file) != kSignatureAndHeader ||
        (!chunks.empty() && std::fwrite(chunks.data(), 1, chunks.size(), file) != chunks.size()))
        return "fwrite";
    return writeAll(file, png.get() + kSignatureAndHeader, size_t(length) - kSignatureAndHeader, stop, stopped);
}

bool savePhoto(const RgbImage& picture, const std::string& path, const PhotoColour& colour,
               const std::atomic<bool>& stop, Failure& failure) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height) * 4) {
        fail(failure, kNoPhotoToSave);
        return false;
    }
    const bool jpeg = endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg");
    SaveTarget target;
    if (!openSaveTarget(path, target, failure)) return false;
    // The stream gets a descriptor of its own: the target's stays open to be linked.
    const int fd = dup(target.fd);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        fail(failure, kPhotoCouldntBeSaved, "fdopen", errno);
        return false;
    }
    errno = 0;
    bool stopped = false;
    const char* failedCall = nullptr;
    int32_t code = 0;
    try {
        failedCall = encode(picture, jpeg, colour, file, stop, stopped);
        code = errno;
    } catch (...) {  // memory ran out in the encoder: the runner says so; the copy goes with its target
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0 && !failedCall) {
        failedCall = "fclose";
        code = errno;
    }
    if (stopped || failedCall) {
        if (stopped)
            failure = Failure();
        else
            fail(failure, kPhotoCouldntBeSaved, failedCall, code);
        return false;
    }
    return commitSaveTarget(target, failure);
}

bool savePhoto(const RgbImage& picture, const std::string& path, Failure& failure) {
    const std::atomic<bool> never{false};
    return savePhoto(picture, path, PhotoColour{}, never, failure);
}
