#pragma once
// ui/path_prompt: the typed-path prompt card (see path_prompt.cpp).
#include "app/app.h"

// The prompt for opening or saving, as app.promptMode says.
void drawPathPrompt(App& app);
