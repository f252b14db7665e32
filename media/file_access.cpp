// media/file_access: POSIX files behind UTF-8 paths. A same file is the same
// device and inode; a replace is fsync of the file, rename, fsync of the folder,
// so a finished copy survives a power cut as either the old or the new file.
#include "media/file_access.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sentences.h"
#include "media/jpeg_markers.h"

FILE* openFile(const std::string& path, const char* mode) {
    const bool writing = mode[0] == 'w';
    // Without O_NONBLOCK a named pipe with no writer would hold the open forever.
    const int flags = (writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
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
    FILE* file = refusal ? nullptr : fdopen(fd, mode);
    if (!file) {
        if (!refusal) refusal = errno;
        close(fd);
        errno = refusal;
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
    // Open for writing without creating or truncating: only asks whether we could.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) return true;
    fail(failure, kFileCantBeSavedThere, "open", errno);
    return false;
}

static std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static bool syncPath(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool replaceFile(const std::string& from, const std::string& to, Failure& failure) {
    // Named before the rename: nothing may fail once the new file is in place.
    const std::string folder = folderOf(to);
    const bool synced = syncPath(from, O_RDONLY);
    if (!synced || std::rename(from.c_str(), to.c_str()) != 0) {
        fail(failure, kFileCantBeSavedThere, synced ? "rename" : "fsync", errno);
        unlink(from.c_str());
        return false;
    }
    // The new name is in place; a folder that cannot be synced (some file
    // systems refuse) does not undo the save.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
}
