#pragma once
// save/save_name: the name a copy is offered under, made of the opened file's
// stem, "-obscurio" and the extension of what is written. Any thread; reads the
// opened file's first bytes, keeps nothing.
#include <string>

// Folder + stem + "-obscurio." + "mp4" for a video; for a photo "png" when the
// opened file is a PNG (by its bytes, or by its name when they say neither
// JPEG nor PNG), else "jpg". The stem is the name up to its last "."; a name
// with no dot, or whose only dot is its first character, is its own stem.
std::string defaultSaveName(const std::string& openedPath, bool isPhoto);
