// save/save_name: the suggested name of a copy (any thread).
#include "save/save_name.h"

std::string defaultSaveName(const std::string& openedPath, FileKind openedKind) {
    const size_t slash = openedPath.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string stem = openedPath.substr(nameAt);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    const bool photo = openedKind == FileKind::Jpeg || openedKind == FileKind::Png;
    const char* extension = !photo ? "mp4" : openedKind == FileKind::Png ? "png" : "jpg";
    return openedPath.substr(0, nameAt) + stem + "-obscurio." + extension;
}
