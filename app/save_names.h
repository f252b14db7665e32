#pragma once
// app/save_names: the names around a saved copy: the suggested path, the
// extension the copy really gets, and the address of the folder it lands in.
// Pure functions of their inputs (folderUri also reads the working folder);
// any thread. Paths are UTF-8 with "/" separators.
#include <string>

#include "media/file_access.h"

// Next to the opened file: its stem, "-obscurio." and "mp4" for a video, "png"
// for a PNG and "jpg" for any other photo. `openedKind` is what the opened file
// was found to be.
std::string defaultSaveName(const std::string& openedPath, FileKind openedKind);

// The path that will really be written: a photo keeps .jpg, .jpeg or .png and
// otherwise gets the opened photo's kind; a video always ends in .mp4. Letter
// case is ignored.
std::string fixSaveExtension(const std::string& name, FileKind openedKind);

// The file:// address of the folder that holds `path`, made absolute, with
// every byte but letters, digits and "-._~/:" percent-encoded.
std::string folderUri(const std::string& path);

// A typed path as the system would take it: "~" or "~/..." starts in $HOME.
std::string expandTypedPath(const std::string& typed);
