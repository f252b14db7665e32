#pragma once
// media/file_access: the thin layer between UTF-8 paths and the file system.
// Opens files, reads a whole file under a size limit, tells a file's kind from
// its first bytes, tells whether two paths are one file and whether a target
// may be written, and stamps a file so that a later reader knows it is the same
// unchanged file (media/save_target writes the copies). Keeps no state; any
// thread may call it. Paths stay UTF-8 bytes end to end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"

// The kind of a file by content. Callers rely on the numbers (a photo is Jpeg or above).
enum class FileKind : int32_t {
    Unreadable = 0,    // cannot be opened for reading (missing, no access, a folder)
    Unrecognised = 1,  // opened, but no signature matched
    Video = 2,         // ISO base media / QuickTime (MP4, MOV, M4V)
    Jpeg = 3,
    Png = 4,
    Heif = 5,          // ISO base media naming a still-image brand: HEIC, HEIF, AVIF
    Webp = 6,
};

inline bool isPhotoKind(FileKind kind) { return kind >= FileKind::Jpeg && kind <= FileKind::Webp; }

// A regular file opened for reading, as openFile's "rb" opens it; -1 with errno.
int openForReading(const std::string& path);
// fopen with a stdio mode ("rb", "wb"); null with errno on failure. The open never
// waits (a named pipe without a reader refuses writing with ENXIO); a folder is
// refused with EISDIR, and for reading anything but a regular file with EINVAL.
FILE* openFile(const std::string& path, const char* mode);
// Reads the whole file into out (emptied first, and left empty on failure).
// A file of exactly limit bytes is accepted.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t limit, Failure& failure);
// The kind of a file, from at most its first 64 bytes; the name plays no part.
// openError (may be null) receives the errno that made a file Unreadable.
FileKind sniffFileKind(const std::string& path, int32_t* openError = nullptr);
// The kind told by a file's first bytes (up to 64 are looked at): never Unreadable.
FileKind fileKindOf(const uint8_t* head, size_t size);
// True only when both paths are non-empty, both exist and both name one file
// (same device and inode: hard links, "..", symlinks).
bool isSameFile(const std::string& a, const std::string& b);
// True when the target is a regular file that can be written over (or a link to
// one) or does not exist yet (a missing folder is found out later, when the copy
// cannot be made). Folders, devices, pipes, sockets and links to nothing are refused.
bool probeSaveTarget(const std::string& path, Failure& failure);

// What a file was when it was read: which file (device and inode) and its
// contents' fingerprint (size, modification and change times). Anything that
// rewrites or replaces the file changes one of them.
struct FileStamp {
    bool known = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds since 1970
};
// The stamp of an open descriptor; unknown when fstat fails.
FileStamp stampOf(int fd);
bool sameStamp(const FileStamp& a, const FileStamp& b);
