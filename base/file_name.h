#pragma once
// base/file_name: the name part of a path, for titles, cards and messages.
// Pure; any thread.
#include <string>

// The part after the last "/" (the whole path if there is none). A backslash is
// an ordinary character of a Linux file name, not a separator.
std::string fileNameOf(const std::string& path);
