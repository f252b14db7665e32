#pragma once
// ui/error_card: why something failed, over whatever screen is current (see
// error_card.cpp).
#include "app/app.h"

// The card: mark, title, detail and "Back", which calls dismissError.
void drawErrorCard(App& app);
