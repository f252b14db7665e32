#pragma once
// app/title: the window title. Interface thread.
#include <string>

#include "app/app.h"

// What the window shows, then the opened file's name, then "Obscurio":
// "Finding faces… — clip.mp4 — Obscurio", "clip.mp4 — Obscurio" on the review,
// "Saved — clip.mp4 — Obscurio", the error card's title or "About" over any
// screen, "Obscurio" alone on Home.
std::string windowTitle(const App& app);

// Sets windowTitle as the title; tells SDL only when it changes.
void updateTitle(App& app);
