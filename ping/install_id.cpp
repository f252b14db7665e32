// ping/install_id: reads, makes and stores the install identity. The random
// bits come from the kernel (getrandom); nothing here reports a failure.
#include "ping/install_id.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// Gives an account a lasting identity: installId finds its folder through configFolder and returns
// the stored line if the length fits; otherwise it draws random bytes, formats them with the
// caller's time and writes the file. An empty string signals failure from the environment lookup
// up to the caller. Nothing is cached, so each call reads the file again.
static std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string configFolder() {
    std::string xdg = absoluteVariable("XDG_CONFIG_HOME");
    if (!xdg.empty()) return xdg;
    std::string home = absoluteVariable("HOME");
    return home.empty() ? home : home + "/.config";
}

std::string formatInstallId(int64_t nowMs, const uint8_t random[10]) {
    uint8_t b[16];
    // The shift runs from 40 down to 0, so b[0] gets bits 40 to 47 and b[5] the lowest eight.
    for (int i = 0; i < 6; ++i) b[i] = uint8_t(uint64_t(nowMs) >> (40 - 8 * i));
    // Only the low four random bits survive beside the version: 0xAB becomes 0x7B.
    b[6] = uint8_t(0x70 | (random[0] & 0x0F));
    b[7] = random[1];
    b[8] = uint8_t(0x80 | (random[2] & 0x3F));
    for (int i = 9; i < 16; ++i) b[i] = random[i - 6];
    char text[kInstallIdLength + 1];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

static bool randomBytes(uint8_t* out, size_t size) {
    while (size > 0) {
        // getrandom may be interrupted or return fewer bytes than asked, so the loop continues
        // with the rest.
        ssize_t got = getrandom(out, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= size_t(got);
    }
    return true;
}

// The first line, read no further than one character past an identity's
// length; empty when the file cannot be read.
static std::string firstLine(const std::string& path) {
    std::string line;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return line;
    // Allowing a 37th character makes an overlong line fail installId's length test instead of
    // passing as its first 36.
    for (int c; line.size() <= kInstallIdLength && (c = std::fgetc(f)) != EOF && c != '\n';)
        line.push_back(char(c));
    if (std::ferror(f)) line.clear();
    std::fclose(f);
    return line;
}

std::string installId(const std::string& product, int64_t nowMs) {
    std::string folder = configFolder();
    if (folder.empty()) return folder;
    folder += "/" + product;
    std::string path = folder + "/analytics_install";
    std::string stored = firstLine(path);
    if (stored.size() == kInstallIdLength) return stored;

    uint8_t random[10];
    if (!randomBytes(random, sizeof random)) return std::string();
    std::string id = formatInstallId(nowMs, random);
    std::error_code ignored;
    // The error code overload doesn't throw for a folder that can't be made; fopen then fails and
    // the new identity is still returned.
    std::filesystem::create_directories(folder, ignored);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(id.data(), 1, id.size(), f);
        std::fclose(f);
    }
    return id;
}
