// app/main: the program's entry. `obscurio FILE` opens FILE at start, so a
// file manager's "Open with" works.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include "app/frame_loop.h"

static int runObscurio(int argc, char** argv) { return obscurioMain(pathToOpenAtStart(argc, argv)); }

int main(int argc, char** argv) { return SDL_RunApp(argc, argv, runObscurio, nullptr); }
