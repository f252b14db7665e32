#pragma once
// app/save_names: the names around a saved copy: the extension the copy really
// gets, the address of the folder it lands in, and a typed path's home folder.
// The suggested name is defaultSaveName of save/save_name.
// Pure functions of their inputs (folderUri also reads the working folder);
// any thread. Paths are UTF-8 with "/" separators.
#include <string>

#include "media/file_access.h"
#include "save/save_name.h"

// The path that will really be written: a photo keeps .jpg, .jpeg or .png and
// otherwise gets the opened photo's kind; a video always ends in .mp4. Letter
// case is ignored.
std::string fixSaveExtension(const std::string& name, FileKind openedKind);

// The file:// address of the folder that holds `path`, made absolute, with
// every byte but letters, digits and "-._~/:" percent-encoded.
std::string folderUri(const std::string& path);

// A typed path as the system would take it: "~" or "~/..." starts in $HOME.
std::string expandTypedPath(const std::string& typed);
