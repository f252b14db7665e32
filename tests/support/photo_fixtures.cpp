/*
 * Builds shell command lines for the image tools and runs them through one helper. Each maker
 * joins the folder and name into the output path, quotes the paths and returns that path whether
 * or not the tool succeeded.
 */
#include "tests/support/photo_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/command.h"

bool runTool(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    const bool ok = std::system(quiet.c_str()) == 0;
    // A non-fatal expectation: the test is marked failed but goes on, so callers can still get a
    // path to a file that was not made.
    EXPECT_TRUE(ok) << command;
    return ok;
}

static std::string made(const std::string& command, const std::string& path) {
    runTool(command);
    return path;
}

std::string convertPhoto(const std::string& dir, const std::string& source, const std::string& options,
                         const std::string& name) {
    const std::string path = dir + "/" + name;
    // `options` stays unquoted so that the shell splits it into separate arguments.
    return made("convert " + shellQuoted(source) + " " + options + " " + shellQuoted(path), path);
}

std::string heifEnc(const std::string& dir, const std::string& source, const std::string& name) {
    const std::string path = dir + "/" + name;
    // The encoders' fastest settings: a fixture needs a valid file, not a small one.
    const bool avif = name.size() > 5 && name.compare(name.size() - 5, 5, ".avif") == 0;
    // The size check above keeps `size() - 5` from wrapping round on names shorter than ".avif".
    const std::string speed = avif ? "-p speed=9" : "-p preset=ultrafast";
    return made("heif-enc -q 90 " + speed + " -o " + shellQuoted(path) + " " + shellQuoted(source), path);
}

std::string cwebp(const std::string& dir, const std::string& source, const std::string& options,
                  const std::string& name) {
    const std::string path = dir + "/" + name;
    return made("cwebp -quiet -q 90 " + options + " " + shellQuoted(source) + " -o " + shellQuoted(path), path);
}

std::string makeHeif(const std::string& dir, const std::string& name, const std::string& arguments) {
    const std::string path = dir + "/" + name;
    return made("python3 " + shellQuoted(std::string(OBSCURIO_SOURCE_DIR) + "/tools/make_heif.py") + " " +
                    shellQuoted(path) + " " + arguments,
                path);
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open compares equal to the end iterator at once, which gives the
    // empty result.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
