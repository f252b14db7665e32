// Feeds arbitrary bytes to the MP4 index reader as a file and walks what it returns.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "media/mp4_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a path: an in-memory file keeps the disk out of the loop.
    static const int fd = memfd_create("mp4_index", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    Mp4Index index;
    Failure failure;
    if (!readMp4Index(path, index, failure)) {
        if (failure.sentence.empty()) __builtin_trap();  // every refusal has its sentence
        return 0;
    }
    int64_t sum = 0;
    for (size_t t = 0; t < index.tracks.size(); t++)
        for (size_t i = 0; i < index.tracks[t].samples.size(); i++) {
            const Mp4Sample& s = index.tracks[t].samples[i];
            if (s.offset > size || s.size > size - s.offset) __builtin_trap();  // a sample outside the file
            sum += presentationTime(index, int32_t(t), int64_t(i));
        }
    [[maybe_unused]] static volatile int64_t sink;
    sink = sum;
    return 0;
}
