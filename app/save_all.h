#pragma once
// app/save_all: "Save all" of a set: every file not yet saved written into
// one chosen folder, with its choices (a file never on the review with every
// face hidden), scanning first what is not scanned. The copies mirror the
// set's subfolders and are named as obscurio-cli's --out-dir names them
// (save/batch_files). One job on the App's job thread; interface thread.
#include <string>

#include "app/app.h"

// Checks the chosen folder and starts the job (screen Saving), or puts up
// the error card when a copy would land beside its original.
void saveAllTo(App& app, const std::string& folder);

// The counts the Saved screen shows after Save all: files saved and files
// that failed, in the whole set.
int32_t setCount(const App& app, SetState state);
