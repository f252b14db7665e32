#pragma once
// app/preview_frame: the interface side of the frame hand-over from the player.
#include "app/app.h"

// Under frameLock: uploads a fresh frame from the frame slot into
// `previewTexture` (re-made when its size changes) and remembers its time.
// A frame whose pixel vector is shorter than width x height x 4 is dropped.
void takePreviewFrame(App& app);
