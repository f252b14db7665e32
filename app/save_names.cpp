// app/save_names: fixed extensions, folder addresses and typed paths.
#include "app/save_names.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

static bool endsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

static bool isPhoto(FileKind kind) { return kind == FileKind::Jpeg || kind == FileKind::Png; }

std::string fixSaveExtension(const std::string& name, FileKind openedKind) {
    if (!isPhoto(openedKind)) return endsWithNoCase(name, ".mp4") ? name : name + ".mp4";
    if (endsWithNoCase(name, ".jpg") || endsWithNoCase(name, ".jpeg") || endsWithNoCase(name, ".png")) return name;
    return name + (openedKind == FileKind::Png ? ".png" : ".jpg");
}

std::string folderUri(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path full = fs::absolute(fs::path(path), error);
    std::string absolute = error ? path : full.lexically_normal().string();
    const size_t slash = absolute.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : absolute.substr(0, slash + 1);
    // POSIX gives a leading "//" no meaning of its own; one slash names the root.
    while (folder.size() > 1 && folder[0] == '/' && folder[1] == '/') folder.erase(0, 1);
    if (folder.empty() || folder[0] != '/') folder = '/' + folder;
    std::string uri = "file://";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : folder) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c != 0 && std::char_traits<char>::find("-._~/:", 6, char(c)));
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string expandTypedPath(const std::string& typed) {
    const char* home = std::getenv("HOME");
    if (!home || !*home || typed.empty() || typed[0] != '~') return typed;
    if (typed.size() == 1 || typed[1] == '/') return home + typed.substr(1);
    return typed;
}
