#pragma once
// ui/overlay: the cards drawn in the full-window overlay above the main
// window. Interface thread.
#include "app/app.h"

// The typed-path prompt for opening (promptMode 1) or saving (2).
void drawPathPrompt(App& app);
// The question before the copy replaces an existing file (app.replacePath).
void drawReplaceQuestion(App& app);
