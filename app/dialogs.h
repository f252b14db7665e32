#pragma once
// app/dialogs: the system's open and save dialogs. SDL may answer on another
// thread, so the answer only travels back as a user event of `wakeEventType`,
// its code the DialogKind, data1 the chosen path or null, data2 SDL's error
// text or null; handleEvent (app/events) takes it on the interface thread.
#include "app/app.h"

// Which dialog an answer comes from.
enum class DialogKind : int32_t { Open = 1, Save = 2 };

// The open dialog, when no dialog is open, no job runs and the screen is not busy.
void showOpenDialog(App& app);
// The save dialog for the opened file, suggesting defaultSaveName, on the same terms.
void showSaveDialog(App& app);
// Whether a dialog may be shown now: none is open, no job runs, the screen is not busy.
bool dialogAllowed(const App& app);
