// save/save_name: the suggested name of a copy (any thread).
#include "save/save_name.h"

#include <cctype>

#include "media/file_access.h"

static bool endsWithPng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

std::string defaultSaveName(const std::string& openedPath, bool isPhoto) {
    const size_t slash = openedPath.find_last_of('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = openedPath.substr(nameAt);
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string extension = "mp4";
    if (isPhoto) {
        const FileKind kind = sniffFileKind(openedPath);
        const bool png = kind == FileKind::Png || (kind != FileKind::Jpeg && endsWithPng(name));
        extension = png ? "png" : "jpg";
    }
    return openedPath.substr(0, nameAt) + stem + "-obscurio." + extension;
}
