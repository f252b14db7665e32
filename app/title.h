#pragma once
// app/title: the window title and the file-name part of a path.
#include <string>

#include "app/app.h"

// The part after the last "/" or "\" (the whole path if there is none).
std::string fileNameOf(const std::string& path);

// "<file name> — Obscurio" while a file is open and the screen is not Home,
// else "Obscurio"; tells SDL only when the title changes.
void updateTitle(App& app);
