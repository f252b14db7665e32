#pragma once
// base/sentences: the program's sentences, word for word as the user reads them.

inline constexpr const char* kSomethingWentWrong = "Something went wrong.";
inline constexpr const char* kOutOfMemory =
    "There isn't enough memory for this file. Close other programs and try again.";
inline constexpr const char* kCantOpenTitle = "Can't open this file";
inline constexpr const char* kCouldntSaveTitle = "Couldn't save";
inline constexpr const char* kCouldntFollowTitle = "Couldn't follow the box";
inline constexpr const char* kUntitledErrorTitle = "Something went wrong";
