#pragma once
// ui/about_screen: who made the program, its links and the credits (see
// about_screen.cpp).
#include <string>

#include "app/app.h"

// The About screen: name, build, links and the scrolling credits.
void drawAbout(App& app);

// What the privacy link's tooltip says about the usage event, for the build's
// usage host and whether DO_NOT_TRACK is set.
std::string usageNote(const std::string& host, bool doNotTrack);
