// media/photo_save: an RgbImage to a JPEG or PNG file. Every write and the close
// are checked (stb's own file writers would report a full disk as success), the
// file goes to a ".part" name first and replaces the target only when complete.
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <stb_image_write.h>

#include "base/sentences.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "media/stb_png_memory.h"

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

// The JPEG encoder's sink: writes while every earlier chunk went out in full.
struct JpegSink {
    FILE* file = nullptr;
    bool failed = false;
};

static void writeJpegChunk(void* context, void* data, int size) {
    JpegSink& sink = *static_cast<JpegSink*>(context);
    if (sink.failed || size <= 0) return;
    if (std::fwrite(data, 1, size_t(size), sink.file) != size_t(size)) sink.failed = true;
}

struct PngMemoryFree {
    void operator()(unsigned char* p) const { freePngMemory(p); }
};

// Encodes the picture into the file; null on success, else the call that failed.
static const char* encode(const RgbImage& picture, bool jpeg, FILE* file) {
    if (jpeg) {
        JpegSink sink{file, false};
        const int ok = stbi_write_jpg_to_func(writeJpegChunk, &sink, picture.width, picture.height, 4,
                                              picture.pixels.data(), kPhotoJpegQuality);
        return sink.failed ? "fwrite" : ok ? nullptr : "stbi_write_jpg_to_func";
    }
    int length = 0;
    std::unique_ptr<unsigned char, PngMemoryFree> png(
        encodePngToMemory(picture.pixels.data(), picture.width * 4, picture.width, picture.height, 4, &length));
    if (!png || length <= 0) return "stbi_write_png_to_mem";
    return std::fwrite(png.get(), 1, size_t(length), file) == size_t(length) ? nullptr : "fwrite";
}

bool savePhoto(const RgbImage& picture, const std::string& path, Failure& failure) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height) * 4) {
        fail(failure, kNoPhotoToSave);
        return false;
    }
    // A target already named ".part" is written as it is and never moved.
    const bool direct = endsWithNoCase(path, ".part");
    const std::string writePath = direct ? path : path + ".part";
    const std::string formatName = direct ? path.substr(0, path.size() - 5) : path;
    const bool jpeg = endsWithNoCase(formatName, ".jpg") || endsWithNoCase(formatName, ".jpeg");

    FILE* file = openFile(writePath, "wb");
    if (!file) {
        fail(failure, kCantWriteInFolder, "open", errno);
        return false;
    }
    errno = 0;
    const char* failedCall = encode(picture, jpeg, file);
    int32_t code = errno;
    if (std::fclose(file) != 0 && !failedCall) {
        failedCall = "fclose";
        code = errno;
    }
    if (failedCall) {
        unlink(writePath.c_str());
        fail(failure, kPhotoCouldntBeSaved, failedCall, code);
        return false;
    }
    return direct || replaceFile(writePath, path, failure);
}
