#pragma once
// ui/overlay: the full-window layer over the main window (see overlay.cpp).
#include "app/app.h"

// The drop overlay while files are dragged over a screen without a drop zone,
// the typed-path prompt, and the question before an existing file is replaced.
void drawOverlay(App& app);
