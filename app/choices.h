#pragma once
// app/choices: the opened file's hiding choices as the review changes them:
// a face kept visible or hidden again, and the effect. Each change reaches the
// stage picture at once. (The boxes the user draws are app/user_boxes.)
// Interface thread only; a running save works on its own copy.
#include <cstdint>

#include "app/app.h"
#include "effects/effect.h"

// Flips whether face track `track` stays visible; a track outside the scan's
// tracks changes nothing.
void toggleFace(App& app, int32_t track);

// Hides the faces with `effect` from now on.
void chooseEffect(App& app, Effect effect);
