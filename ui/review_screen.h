#pragma once
// ui/review_screen: where the user lands after a scan (see review_screen.cpp).
#include "app/app.h"

// The picture, the faces to keep visible, the effect and the save button.
void drawReview(App& app);
