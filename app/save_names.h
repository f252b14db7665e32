#pragma once
// app/save_names: the names around a saved copy: the address of the folder it
// lands in, and a typed path's home folder. The suggested name and the extension
// the copy really gets are defaultSaveName and fixSaveExtension of save/save_name.
// Pure functions of their inputs (folderUri also reads the working folder);
// any thread. Paths are UTF-8 with "/" separators.
#include <string>

#include "media/file_access.h"
#include "save/save_name.h"

// The file:// address of the folder that holds `path`, made absolute, with
// every byte but letters, digits and "-._~/:" percent-encoded.
std::string folderUri(const std::string& path);

// A typed path as the system would take it: "~" or "~/..." starts in $HOME.
std::string expandTypedPath(const std::string& typed);
