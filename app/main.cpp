// app/main: the program's entry. `obscurio FILE...` opens the files at start
// (several as a set), so a file manager's "Open with" works. The usage event starts at once, on a thread
// nothing waits for.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "app/frame_loop.h"
#include "ping/usage_ping.h"

// Xlib converts the window title through the C library's character set; in
// the "C" locale every program starts in, a title with a non-ASCII letter (a
// file name, the dash before "Obscurio") never reaches the window manager. The
// user's own character set is taken when it is UTF-8, otherwise C.UTF-8.
static void useUtf8Characters() {
    const char* set = std::setlocale(LC_CTYPE, "") ? nl_langinfo(CODESET) : nullptr;
    if (!set || std::strcmp(set, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

static int runObscurio(int argc, char** argv) {
    useUtf8Characters();
    startUsagePing("obscurio", OBSCURIO_BUILD_NUMBER);
    return obscurioMain(pathsToOpenAtStart(argc, argv));
}

int main(int argc, char** argv) { return SDL_RunApp(argc, argv, runObscurio, nullptr); }
