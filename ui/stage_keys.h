#pragma once
// ui/stage_keys: the picture with the keyboard. Once Tab (or "Draw a box"
// pressed by keys) has put the keyboard on the picture:
//   - in drawing mode, Enter places a new box in the middle of the picture;
//   - otherwise Enter selects the next box shown on this frame;
//   - with a box selected, the arrow keys move it and Ctrl+arrows resize it
//     by its bottom right corner, Shift for steps ten times larger; the box is
//     placed when the keys are let go;
//   - with none, Left and Right step the video one second, Home and End go
//     to its first and last frame.
// Space (play or pause), Escape and Delete stay app/keys'. The picture holds
// these keys while it has the keyboard, so they do not also move the focus.
#include "ui/stage_boxes.h"

// Called right after the "##stage" button, every frame the picture is drawn.
void stageKeys(App& app, const StageView& view);
