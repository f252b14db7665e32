#pragma once
// media/save_target: the file a copy is written into. The copy grows in an
// unnamed file in the target's folder (O_TMPFILE) and gets the target's name
// only when it is complete, so a stopped, failed or killed save leaves nothing
// behind and nothing already in the folder (a planted link, a name of the same
// stem) can redirect it. Where the file system has no unnamed files, a
// temporary name is created exclusively and never followed. The target must be
// a regular file or a new name (media/file_access's probeSaveTarget); a link to
// a regular file has that file replaced and stays a link.
#include <string>

#include "base/failure.h"

// A copy being written. Closes, and removes any temporary name, when it goes
// without having been put in place.
struct SaveTarget {
    std::string path;       // the file the copy becomes
    int folder = -1;        // the target's folder
    std::string name;       // the target's name in its folder
    std::string temporary;  // a named temporary file's name in the folder; empty while unnamed
    int fd = -1;            // the copy, open for writing

    SaveTarget() = default;
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;
    ~SaveTarget();
};

// Checks the target and makes the empty copy beside it. False with why.
bool openSaveTarget(const std::string& path, SaveTarget& target, Failure& failure);
// Puts the finished copy in place of the target, durably: fsync of the copy, its
// name given (a replace is one rename), fsync of the folder. On failure the
// target is untouched and the copy gone.
bool commitSaveTarget(SaveTarget& target, Failure& failure);
// Drops an unfinished copy; the target is untouched. Safe to call twice.
void abandonSaveTarget(SaveTarget& target);
