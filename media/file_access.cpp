// media/file_access: POSIX files behind UTF-8 paths. A same file is the same
// device and inode; a file's stamp is what fstat tells of it.
#include "media/file_access.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sentences.h"
#include "media/jpeg_markers.h"

// open(2) with the checks both kinds of open share; -1 with errno on failure.
static int openChecked(const std::string& path, bool writing) {
    // Without O_NONBLOCK a named pipe with no writer would hold the open forever.
    const int flags = (writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    int refusal = 0;
    if (fstat(fd, &st) != 0)
        refusal = errno;
    else if (S_ISDIR(st.st_mode))
        refusal = EISDIR;
    else if (!writing && !S_ISREG(st.st_mode))
        refusal = EINVAL;  // a pipe, a device, a socket: nothing to read as a file
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = errno;
    if (refusal) {
        close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

int openForReading(const std::string& path) {
    return openChecked(path, false);
}

FILE* openFile(const std::string& path, const char* mode) {
    const int fd = openChecked(path, mode[0] == 'w');
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t limit, Failure& failure) {
    out.clear();
    FILE* f = openFile(path, "rb");
    if (!f) {
        fail(failure, kFileCantBeOpened, "open", errno);
        return false;
    }
    const off_t here = ftello(f);
    int64_t size = 0;
    if (fseeko(f, 0, SEEK_END) == 0) size = std::max<int64_t>(0, ftello(f));
    fseeko(f, here, SEEK_SET);
    if (size > limit) {
        std::fclose(f);
        fail(failure, kFileTooLarge);
        return false;
    }
    out.resize(size_t(size));
    if (fseeko(f, 0, SEEK_SET) != 0) {
        fail(failure, kFileCantBeRead, "fseeko", errno);
        std::fclose(f);
        out.clear();
        return false;
    }
    if (size == 0) {
        std::fclose(f);
        return true;
    }
    errno = 0;
    const size_t got = std::fread(out.data(), 1, out.size(), f);
    if (got < out.size()) fail(failure, kFileCantBeRead, "fread", errno);  // errno 0: the file got shorter
    std::fclose(f);
    if (got < out.size()) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}

FileKind sniffFileKind(const std::string& path, int32_t* openError) {
    FILE* f = openFile(path, "rb");
    if (!f) {
        if (openError) *openError = errno;
        return FileKind::Unreadable;
    }
    uint8_t head[64] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return fileKindOf(head, n);
}

// An ISO base media file is a still photo when its file-type box names one of
// the still-image brands of HEIF (and of AVIF, built on it) as its main brand or
// a compatible one. Image sequences ("msf1", "avis") name these too when they
// hold a photo to show; without one they are left to the video reader.
static bool namesStillImageBrand(const uint8_t* b, size_t n) {
    if (n < 16 || std::memcmp(b + 4, "ftyp", 4) != 0) return false;
    const size_t end = std::min<size_t>(n, uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)  // the main brand, the version, then the compatible ones
        for (const char* brand : {"heic", "heix", "heim", "heis", "mif1", "mif2", "avif"})
            if (std::memcmp(b + at, brand, 4) == 0) return true;
    return false;
}

FileKind fileKindOf(const uint8_t* b, size_t n) {
    if (startsAsJpegFile(b, n)) return FileKind::Jpeg;
    if (startsAsPng(b, n)) return FileKind::Png;
    if (n < 8) return FileKind::Unrecognised;
    if (namesStillImageBrand(b, n)) return FileKind::Heif;
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return FileKind::Webp;
    for (const char* box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
        if (std::memcmp(b + 4, box, 4) == 0) return FileKind::Video;
    return FileKind::Unrecognised;
}

bool isSameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool probeSaveTarget(const std::string& path, Failure& failure) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        // A link whose file is missing would be replaced by the copy, not followed.
        if (error == ENOENT && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            fail(failure, kTargetIsABrokenLink);
            return false;
        }
        if (error == ENOENT || error == ENOTDIR) return true;
        fail(failure, kFileCantBeSavedThere, "stat", error);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(failure, kTargetIsNotAFile);
        return false;
    }
    // Open for writing without creating or truncating: only asks whether we could.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    fail(failure, kFileCantBeSavedThere, "open", errno);
    return false;
}

FileStamp stampOf(int fd) {
    FileStamp stamp;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return stamp;
    stamp.known = true;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = int64_t(st.st_size);
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}
