#pragma once
// ui/set_list: the list of a set's files beside the review: each file's kind,
// name, state (with the scan's progress or the sentence of a failure) and,
// once scanned, its faces. A click on a ready or saved file puts it on the
// review (app/set_review). Interface thread.
#include <imgui.h>

#include <string>

#include "app/app.h"

// The list's width for a viewport `widthPoints` wide.
float setListWidth(float widthPoints);

// Draws the list into [min, max), scrolling when it is longer.
void drawSetList(App& app, ImVec2 min, ImVec2 max);

// What a row's state line says: "Ready · 2 faces", "Finding faces · 40%", the
// failure's sentence...
std::string setRowText(const App& app, int32_t row);

// Where the review's stage would be, while the set has no file on it yet: a
// card saying the first file is being searched.
void drawSetWaiting(App& app, ImVec2 min, ImVec2 max);
