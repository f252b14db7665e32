#pragma once
// app/save_copy: from a chosen path to a running save. The opened file is
// never the target, and an existing file is only replaced after the user said
// so. Interface thread.
#include <string>

#include "app/app.h"
#include "app/save_names.h"

// Checks the chosen path and starts the save, or refuses the opened file, or
// puts up the replace question. `fromDialog` is true for a path from the system
// dialog, which has already asked about replacing the very name it returned.
void saveCopyAs(App& app, const std::string& path, bool fromDialog);

// The answer to the replace question: Replace starts the save, anything else
// leaves the review as it was.
void answerReplace(App& app, bool replace);
