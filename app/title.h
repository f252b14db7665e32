#pragma once
// app/title: the window title. Interface thread.
#include "app/app.h"

// "<file name> — Obscurio" while a file is open and the screen is not Home,
// else "Obscurio"; tells SDL only when the title changes.
void updateTitle(App& app);
