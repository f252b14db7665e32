#pragma once
// app/open_path: where every way of opening a file ends (a drop, the open
// dialog, the typed-path prompt, the command line) for one file. Interface
// thread.
#include <string>

#include "app/app.h"

// Forgets the previous file and scans `path` (screen Scanning), or shows why it
// can't be opened (the error card over Home). Refused silently while a job
// runs, while the screen is busy, or for an empty path.
void openPath(App& app, const std::string& path);

