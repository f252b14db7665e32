#pragma once
// app/set_review: moving between the files of a set on the review. These are
// screen verbs too: a save of the shown file moves on to the next ready one.
// Interface thread.
#include <string>
#include <vector>

#include "app/app.h"

// Puts row `index` (Ready or Saved) on the review with its own choices, and
// the file shown before back into its row, slimmed (app/set_scan). Refused
// while the App's job runs or off the review.
void showSetFile(App& app, int32_t index);

// Every frame: the background scan tended, and the first ready file put on
// the review while none is.
void tendSet(App& app);

// The next row after the shown one (wrapping) that is Ready, or -1.
int32_t nextReady(const App& app);

// A save of the shown file that finished in a set: its row is Saved and the
// next ready file comes up, or the Saved screen when none is left.
void finishSetSave(App& app);
