#pragma once
// ui/screens: the screens the main window chooses between (interface thread).
#include <string>

#include "app/app.h"

// The main window and its choice of screen, every frame, then the overlay.
void drawMainWindow(App& app);

// The home screen: logo, title, the drop zone with the open button, the footer
// and the About link.
void drawHome(App& app);
// The About screen: name, build, links and the scrolling credits.
void drawAbout(App& app);
// What the privacy link's tooltip says about the usage event, for the build's
// usage host and whether DO_NOT_TRACK is set.
std::string usageNote(const std::string& host, bool doNotTrack);
// The error card over any screen: mark, title, detail and "Back".
void drawErrorCard(App& app);
// What "Back" and Escape do on the error card.
void dismissError(App& app);

// The card shown while a scan or a save runs: title, file name, bar, frame
// count, percentage with the time left, and Cancel.
void drawProgress(App& app, const char* title, const std::string& name);
// The review screen: the picture, the faces to keep visible, the effect and
// the save button.
void drawReview(App& app);
// The screen after a copy was saved: where it went, and what to do next.
void drawSaved(App& app);

// The full-window layer over the main window: the drop overlay while files
// are dragged over a screen without a drop zone, the typed-path prompt, and
// the question before an existing file is replaced.
void drawOverlay(App& app);

// Keyboard shortcuts of the screens count only when no text field has the
// keyboard and neither the prompt nor the replace question is up.
bool shortcutsAllowed(const App& app);
