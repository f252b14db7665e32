// app/main: the program's entry. `obscurio FILE` opens FILE at start, so a
// file manager's "Open with" works. The usage event starts first, on a thread
// nothing waits for.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include "app/frame_loop.h"
#include "ping/usage_ping.h"

static int runObscurio(int argc, char** argv) {
    startUsagePing("obscurio", OBSCURIO_BUILD_NUMBER);
    return obscurioMain(pathToOpenAtStart(argc, argv));
}

int main(int argc, char** argv) { return SDL_RunApp(argc, argv, runObscurio, nullptr); }
