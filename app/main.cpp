// app/main: the program's entry. SDL runs the main function; there is no
// command line.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include "app/frame_loop.h"

static int runObscurio(int, char**) { return obscurioMain(); }

int main() { return SDL_RunApp(0, nullptr, runObscurio, nullptr); }
