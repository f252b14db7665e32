// app/save_names: folder addresses and typed paths.
#include "app/save_names.h"

#include <cstdlib>
#include <filesystem>

std::string folderUri(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path full = fs::absolute(fs::path(path), error);
    // If no absolute path can be made, the path is used as given. Otherwise "." and ".." steps are
    // resolved by text alone, without following links.
    std::string absolute = error ? path : full.lexically_normal().string();
    const size_t slash = absolute.rfind('/');
    // The closing slash is kept: "/a/b.mp4" gives "/a/".
    std::string folder = slash == std::string::npos ? std::string() : absolute.substr(0, slash + 1);
    // POSIX gives a leading "//" no meaning of its own; one slash names the root.
    while (folder.size() > 1 && folder[0] == '/' && folder[1] == '/') folder.erase(0, 1);
    if (folder.empty() || folder[0] != '/') folder = '/' + folder;
    std::string uri = "file://";
    static const char kHex[] = "0123456789ABCDEF";
    // Read as unsigned so that a byte above 127 gives table indexes from 8 to 15, not negative
    // ones: the UTF-8 bytes C3 A9 become "%C3%A9".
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
    // With HOME as "/home/u", "~/a" becomes "/home/u/a"; "~bob" falls through and stays as typed.
    if (typed.size() == 1 || typed[1] == '/') return home + typed.substr(1);
    return typed;
}
