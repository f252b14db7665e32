/*
 * Joins relative names onto the shared and build folders, both compile-time macros, and prepares
 * empty folders for tests.
 */
#include "tests/support/paths.h"

#include <filesystem>

std::string sharedPath(const std::string& relative) {
    return std::string(OBSCURIO_SHARED_DIR) + "/" + relative;
}

std::string buildPath(const std::string& relative) {
    return std::string(OBSCURIO_BUILD_DIR) + "/" + relative;
}

std::string freshTempDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(OBSCURIO_BUILD_DIR) / "test-tmp" / name;
    // Clears leftovers of an earlier run; a missing folder is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}
