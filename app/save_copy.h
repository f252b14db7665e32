#pragma once
// app/save_copy: from a chosen path to a running save. The opened file is
// never the target, and an existing file is only replaced after the user said
// so. Interface thread.
#include <string>

#include "app/app.h"

// Checks the chosen path and starts the save (screen Saving), or refuses the
// opened file with the error card, or puts up the replace question.
// `fromDialog` is true for a path from the system dialog, which has already
// asked about replacing the very name it returned.
void saveCopyAs(App& app, const std::string& path, bool fromDialog);

// The answers to the replace question.
enum class ReplaceAnswer : int32_t { Keep, Replace };

// Replace starts the save; Keep leaves the review as it was.
void answerReplace(App& app, ReplaceAnswer answer);
