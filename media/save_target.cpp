// media/save_target: unnamed copies linked into place. The name the copy takes
// last is the target's own, so names up to the file system's limit work.
#include "media/save_target.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sentences.h"
#include "media/file_access.h"

SaveTarget::~SaveTarget() {
    abandonSaveTarget(*this);
}

void abandonSaveTarget(SaveTarget& t) {
    if (!t.temporary.empty() && t.folder >= 0) unlinkat(t.folder, t.temporary.c_str(), 0);
    t.temporary.clear();
    if (t.fd >= 0) close(t.fd);
    if (t.folder >= 0) close(t.folder);
    t.fd = t.folder = -1;
}

// A name no one has used in the folder yet, made with O_EXCL by whoever takes it.
static std::string freshName() {
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
    char name[32];
    std::snprintf(name, sizeof name, ".obscurio-%02x%02x%02x%02x%02x%02x.part", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return name;
}

// The path whose file the copy replaces: a link to a regular file is followed
// to it, so the link stays and the file it names gets the copy.
static std::string resolvedTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

bool openSaveTarget(const std::string& path, SaveTarget& t, Failure& failure) {
    abandonSaveTarget(t);
    if (!probeSaveTarget(path, failure)) return false;
    t.path = resolvedTarget(path);
    const size_t slash = t.path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : t.path.substr(0, slash);
    t.name = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
    t.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (t.folder < 0 || t.name.empty()) {
        fail(failure, kCantWriteInFolder, "open", t.name.empty() ? EISDIR : errno);
        abandonSaveTarget(t);
        return false;
    }
    t.fd = openat(t.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Without unnamed files: a fresh name, created here and never followed.
    for (int attempt = 0; t.fd < 0 && attempt < 8 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EEXIST);
         attempt++) {
        const std::string name = freshName();
        t.fd = openat(t.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (t.fd >= 0) t.temporary = name;
    }
    if (t.fd < 0) {
        fail(failure, kCantWriteInFolder, "open", errno);
        abandonSaveTarget(t);
        return false;
    }
    return true;
}

// Gives the unnamed copy a name in the folder: the target's when there is no
// target (nothing to replace), else a fresh one to rename over it.
static bool nameCopy(SaveTarget& t, int& error) {
    if (!t.temporary.empty()) return true;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", t.fd);
    if (linkat(AT_FDCWD, self, t.folder, t.name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    for (int attempt = 0; attempt < 8 && errno == EEXIST; attempt++) {
        const std::string name = freshName();
        if (linkat(AT_FDCWD, self, t.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            t.temporary = name;
            return true;
        }
    }
    error = errno;
    return false;
}

bool commitSaveTarget(SaveTarget& t, Failure& failure) {
    const char* call = nullptr;
    int error = 0;
    if (t.fd < 0) {
        call = "commit", error = EBADF;
    } else if (fsync(t.fd) != 0) {
        call = "fsync", error = errno;
    } else if (!nameCopy(t, error)) {
        call = "linkat";
    } else if (!t.temporary.empty()) {
        // The target may have turned into something else since it was checked.
        Failure refusal;
        if (!probeSaveTarget(t.path, refusal)) {
            abandonSaveTarget(t);
            failure = refusal;
            return false;
        }
        if (renameat(t.folder, t.temporary.c_str(), t.folder, t.name.c_str()) != 0)
            call = "renameat", error = errno;
        else
            t.temporary.clear();
    }
    if (call) {
        fail(failure, kFileCantBeSavedThere, call, error);
        abandonSaveTarget(t);
        return false;
    }
    // The copy is in place; a folder that cannot be synced (some file systems
    // refuse) does not undo the save.
    fsync(t.folder);
    abandonSaveTarget(t);
    return true;
}
