#pragma once
// app/hide_data: hands the user's current hiding choices to whatever draws
// the stage. Interface thread.
#include "app/app.h"

// Copies `effect`, `keepVisible` and the drawn boxes into the player's hide
// data under frameLock, and renders the still picture (a photo, or a video's
// first review frame before the player has shown one) into the frame slot.
void refreshHideData(App& app);
