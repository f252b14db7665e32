#pragma once
// app/preview: the interface thread's side of the stage picture. It starts and
// stops the player thread (app/player), hands it the user's hide choices,
// renders a photo's picture itself (a photo has no player), and takes the
// newest rendered frame into the stage texture. Interface thread only.
#include "app/app.h"

// Stops a running player, then starts one for a video with frames.
void startPlayer(App& app);

// Asks the player thread to end and waits for it.
void stopPlayer(App& app);

// The play button and Space: play or pause; at the end of the video, play
// starts again from the first frame.
void togglePlay(App& app);

// Hands the current effect and faces kept visible to the player under
// frameLock, and renders the still picture (a photo, or a video's first review
// frame before the player has shown one) into the frame slot.
void refreshHideData(App& app);

// The same after the user's boxes changed: rebuilds their per-frame boxes for
// the player first.
void publishUserBoxes(App& app);

// Frees what belongs to the opened file: its textures, the review's selection
// and drags, and the file record itself (but for the effect, which the next
// file starts with). The player must be stopped first.
void releaseMedia(App& app);

// Under frameLock: uploads a fresh frame from the frame slot into
// `previewTexture` (re-made when its size changes) and remembers its time.
// A frame whose pixel vector is shorter than width x height x 4 is dropped.
void takePreviewFrame(App& app);
