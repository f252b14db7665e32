#pragma once
// app/keys: the keyboard, in one place. What a key does depends on what the
// window shows (shownNow): the prompt and the replace question take Escape
// (and the question Enter) for themselves and nothing else acts while they are
// up, nor while a text field has the keyboard. Otherwise Escape backs out of
// whatever is shown (the error card, About, a running job, the Saved screen,
// drawing mode or the selected box), Ctrl+O opens a file from Home and the
// review, and the review takes Ctrl+S, Delete and Backspace (the selected box)
// and Space (play or pause), and sends its first Tab to the faces.
//
// Moving between controls is ImGui's keyboard navigation (Tab, Shift+Tab, the
// arrows; Space or Enter presses the control with the focus ring). While the
// ring is on a control, Space and Enter are that control's: Space plays only
// when no control but the picture has the keyboard, and Enter answers the
// replace question only when no button of it has. The picture's own keys are
// ui/stage_keys'. Interface thread, between ImGui's NewFrame and Render.
#include "app/app.h"

// Whether the window's shortcuts count now: no prompt or question is up and no
// text field has the keyboard.
bool shortcutsAllowed(const App& app);

// Acts on the keys pressed since the last frame. Called once a frame, before
// the screens are drawn.
void handleKeys(App& app);
