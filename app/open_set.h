#pragma once
// app/open_set: where every way of opening ends when it may name several
// paths (a drop, the open dialog's multiple choice, the command line). One
// path that is not a folder opens as ever (app/open_path); several, or a
// folder, open as a set: its rows made, the review shown with the set's list
// and, until a file is ready, no file on it. Interface thread.
#include <string>
#include <vector>

#include "app/app.h"

// Opens `paths`: one file as openPath does, else a set (the same walk as
// obscurio-cli's). Refused like openPath; a folder with nothing to open puts
// up the error card.
void openPaths(App& app, const std::vector<std::string>& paths);
