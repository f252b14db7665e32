#pragma once
// app/user_boxes: the boxes the user draws, as the review changes them:
// placing an anchor (which starts following it in a video), start and end,
// deleting, and taking in what a follow job found. Every change rebuilds the
// box's per-frame boxes and hands them to the player. Interface thread only;
// the follow job body runs on the job thread with copies.
#include <cstdint>

#include "app/app.h"
#include "follow/follow_video.h"

// The scanned frame the stage shows: the one nearest to the frame last shown
// (0 for a photo or before any frame).
int32_t shownFrame(const App& app);

// Frames a box can cover: the scanned frames, 1 for a photo.
int32_t boxFrameCount(const App& app);

// Appends a new box drawn on the stage: its picture (from the frame slot,
// when it holds one) and thumbnail, selected. Returns its index.
int32_t addUserBox(App& app, Box drawn);

// Places or replaces box k's anchor on frame, rebuilds the box, hands it to the
// player and, for a video, follows it between its neighbouring anchors.
void setAnchor(App& app, int32_t k, int32_t frame, Box box);

// "Starts here" and "Ends here" on the frame shown.
void setBoxStart(App& app, int32_t k);
void setBoxEnd(App& app, int32_t k);

// Removes box k and its thumbnail; no box stays selected.
void deleteUserBox(App& app, int32_t k);

// What a follow of box k's anchor on anchorFrame found goes into that anchor,
// if the box and the anchor are still there, and reaches the player. The
// follow job's hand-over, whatever its end: a stop keeps what was found.
void mergeFollow(App& app, int32_t k, int32_t anchorFrame, FollowResult&& found);
