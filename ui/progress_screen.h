#pragma once
// ui/progress_screen: the card shown while a scan or a save runs (see
// progress_screen.cpp).
#include <string>

#include "app/app.h"

// Title, file name, bar, frame count, percentage with the time left, and Cancel.
void drawProgress(App& app, const char* title, const std::string& name);
