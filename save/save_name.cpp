// save/save_name: the suggested and the fixed name of a copy (any thread).
#include "save/save_name.h"

#include <strings.h>

// Suggests a copy's name from the opened path and its kind, and gives a chosen name an extension
// where it lacks an accepted one, comparing endings without regard to case.
static bool endsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string defaultSaveName(const std::string& openedPath, FileKind openedKind) {
    const size_t slash = openedPath.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string stem = openedPath.substr(nameAt);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    const char* extension = !isPhotoKind(openedKind) ? "mp4" : openedKind == FileKind::Png ? "png" : "jpg";
    // /a/trip.v2.mov opened as a video gives /a/trip.v2-obscurio.mp4.
    return openedPath.substr(0, nameAt) + stem + "-obscurio." + extension;
}

std::string fixSaveExtension(const std::string& name, FileKind openedKind) {
    if (!isPhotoKind(openedKind)) return endsWithNoCase(name, ".mp4") ? name : name + ".mp4";
    // The ending is not checked against openedKind: a PNG's copy named copy.jpg keeps that name.
    if (endsWithNoCase(name, ".jpg") || endsWithNoCase(name, ".jpeg") || endsWithNoCase(name, ".png")) return name;
    return name + (openedKind == FileKind::Png ? ".png" : ".jpg");
}
