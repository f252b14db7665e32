#pragma once
// save/save_name: the name a copy is offered under, next to the opened file:
// its stem, "-obscurio" and the extension of what is written. Pure; any thread.
#include <string>

#include "media/file_access.h"

// Folder + stem + "-obscurio." + "mp4" for a video, "png" for a PNG and "jpg"
// for any other photo; openedKind is what the opened file was found to be. The
// stem is the name up to its last "."; a name whose only dot starts it is all stem.
std::string defaultSaveName(const std::string& openedPath, FileKind openedKind);
