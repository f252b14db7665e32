#pragma once
// app/dialogs: the system's open and save dialogs. SDL may answer on another
// thread, so the answer only travels back as a user event of `wakeEventType`
// (code 1 open, 2 save; data1 the chosen path or null; data2 SDL's error text
// or null), which takeDialogAnswer handles on the interface thread.
#include <SDL3/SDL_events.h>

#include "app/app.h"

// The open dialog, when no dialog is open, no job runs and the screen is not busy.
void showOpenDialog(App& app);
// The save dialog for the opened file, suggesting defaultSaveName, on the same terms.
void showSaveDialog(App& app);
// What the dialog's answer leads to: opening or saving the chosen path, nothing
// after a cancel, or the typed-path prompt when the dialog could not be shown.
void takeDialogAnswer(App& app, const SDL_UserEvent& answer);
