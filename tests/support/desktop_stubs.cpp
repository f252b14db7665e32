/*
 * Puts a fake file dialog and a fake address opener in front of the real ones by changing PATH,
 * and talks to them through environment variables and log files. installDesktopStubs comes first,
 * as it creates the folder and the log paths the other functions use. dialogChooses then sets the
 * answer for a dialog, and openedAddresses polls the log the opener script appends to.
 */
#include "tests/support/desktop_stubs.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/paths.h"

namespace fs = std::filesystem;

static std::string basePath;  // PATH as the test started

DesktopStubs installDesktopStubs(const std::string& name) {
    // Kept from the first call only, so a second install in the same process replaces the earlier
    // stub folder on PATH instead of stacking on it.
    if (basePath.empty()) basePath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    DesktopStubs stubs;
    stubs.dir = freshTempDir(name + "-desktop");
    stubs.dialogLog = stubs.dir + "/dialog.log";
    stubs.openLog = stubs.dir + "/open.log";
    fs::create_symlink(sharedPath("tools/zenity-stub.sh"), stubs.dir + "/zenity");
    {
        // The stream lives in its own block so that the script is flushed and closed before
        // anything can run it.
        std::ofstream opener(stubs.dir + "/xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$OBSCURIO_TEST_OPEN_LOG\"\n";
    }
    // owner_all includes the execute bit, without which the script could not be started from PATH.
    fs::permissions(stubs.dir + "/xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    setenv("PATH", (stubs.dir + ":" + basePath).c_str(), 1);
    setenv("ZENITY_STUB_LOG", stubs.dialogLog.c_str(), 1);
    setenv("OBSCURIO_TEST_OPEN_LOG", stubs.openLog.c_str(), 1);
    // A choice left over from an earlier test would otherwise answer this test's dialog.
    unsetenv("ZENITY_STUB_PICK");
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "zenity");
    return stubs;
}

void dialogChooses(const std::string& path) {
    if (path.empty()) unsetenv("ZENITY_STUB_PICK");
    else setenv("ZENITY_STUB_PICK", path.c_str(), 1);
}

void removeDialogs(const DesktopStubs& stubs) { fs::remove(stubs.dir + "/zenity"); }

std::string openedAddresses(const DesktopStubs& stubs, int count) {
    std::string text;
    // 500 rounds with a 10 ms pause make about five seconds. Each round reads the log afresh, and
    // a log that does not exist yet reads as empty. Line ends are counted, so a half-written
    // address does not count as arrived.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(stubs.openLog);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        if (std::count(text.begin(), text.end(), '\n') >= count) break;
        SDL_Delay(10);
    }
    return text;
}
