#pragma once
// app/player: the preview player thread. It decodes the opened video, turns
// each frame upright at the preview size (at most 1280 on the longer side) with
// what will be hidden already hidden, and hands it to the interface through the
// frame slot. It plays paced by the steady clock, dropping late frames but
// showing one at least every 200 ms; paused, it sleeps and renders again only
// when the hide data change. The interface starts and stops it and talks to it
// only through the player block's atomics and, under frameLock, the frame slot
// and the hide data.
#include <cstdint>

#include "app/app.h"
#include "base/preview_size.h"

// Stops a running player, then starts one for a video with frames (interface thread).
void startPlayer(App& app);

// The play button and Space: play or pause; at the end of the video, play
// starts again from the first frame.
void togglePlay(App& app);

// The body of the player thread.
void playerMain(App& app);
