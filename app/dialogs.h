#pragma once
// app/dialogs: the system's open and save dialogs. SDL may answer on another
// thread, so the answer only travels back as a user event of `wakeEventType`,
// its code the DialogKind, data1 the chosen paths or null (each ends in a NUL,
// the list in an empty one: dialogPaths reads it), data2 SDL's error text or null; handleEvent (app/events) takes it on the interface thread.
#include <string>
#include <vector>

#include "app/app.h"

// Which dialog an answer comes from.
enum class DialogKind : int32_t { Open = 1, Save = 2, Folder = 3 };

// The paths of an answer's data1, in the order chosen.
std::vector<std::string> dialogPaths(const char* data);

// The open dialog (several files may be chosen), when no dialog is open, no
// job runs and the screen is not busy.
void showOpenDialog(App& app);
// The save dialog for the opened file, suggesting defaultSaveName, on the same terms.
void showSaveDialog(App& app);
// Save all's folder dialog, for a set on the review, on the same terms.
void showSaveAllDialog(App& app);
// Whether a dialog may be shown now: none is open, no job runs, the screen is not busy.
bool dialogAllowed(const App& app);
