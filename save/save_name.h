#pragma once
// save/save_name: the names of a copy: the one it is offered under, next to the
// opened file (its stem, "-obscurio" and the extension of what is written), and
// the one a chosen name becomes, so that its extension says what is written. The
// window's save and obscurio-cli's -o follow the same rule. Pure; any thread.
#include <string>

#include "media/file_access.h"

// Folder + stem + "-obscurio." + "mp4" for a video, "png" for a PNG and "jpg"
// for any other photo; openedKind is what the opened file was found to be. The
// stem is the name up to its last "."; a name whose only dot starts it is all stem.
std::string defaultSaveName(const std::string& openedPath, FileKind openedKind);

// The path that will really be written: a photo keeps .jpg, .jpeg or .png and
// otherwise gets the opened photo's kind appended; a video always ends in .mp4
// (copy.mov becomes copy.mov.mp4). Letter case is ignored.
std::string fixSaveExtension(const std::string& name, FileKind openedKind);
