#pragma once
// ui/stage_boxes: the user's boxes on the stage: drawing a new one with the
// mouse, selecting, moving and resizing by the corners, the cursors that say
// what a press would do, the boxes themselves, and the two pills over the
// picture (the drawing hint, and the following progress with Stop). Boxes are
// kept in picture pixels (the upright full-size picture) and drawn in window
// pixels. Interface thread only.
#include <imgui.h>

#include <cstdint>

#include "app/app.h"

// The picture as drawn this frame.
struct StageView {
    ImVec2 min, max;                          // the drawn picture, window pixels
    float sx = 0, sy = 0;                     // window pixels per picture pixel
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t frame = 0;                        // the scanned frame shown
};

// A mouse position in picture pixels, clamped into the picture.
ImVec2 pictureAt(const StageView& view, ImVec2 mouse);

// What a press at `mouse` would grab of box (picture pixels): a corner within
// `grab` window pixels (resizing by it), else the inside (Move), else None.
DragMode grabAt(const StageView& view, Box box, ImVec2 mouse, float grab);

// start moved by (dx, dy) picture pixels, but no further than keeps it inside
// width x height (a box already sticking out may not move further out).
Box movedWithin(Box start, float dx, float dy, int32_t width, int32_t height);

// start with the grabbed corner at point, corners sorted again.
Box resizedTo(Box start, DragMode corner, ImVec2 point);

// The last user box in list order with a box at frame that contains point; -1 for none.
int32_t boxUnder(const App& app, int32_t frame, ImVec2 point);

// The invisible "##stage" button over the picture and the drag it starts; it
// also takes the keyboard (ui/stage_keys).
void stageMouse(App& app, const StageView& view);

// Ends a drag, by the mouse's release or the arrow keys' (d.byKeys): a drawn
// box big enough is added, a moved or resized one placed on the frame shown.
void endDrag(App& app, const StageView& view);

// Every box at the frame shown, the drag box and the drawing guides, clipped to the picture.
void drawStageBoxes(App& app, const StageView& view);

// The drawing hint at the top of the stage and the following pill at its bottom.
void drawStageOverlays(App& app, ImVec2 stageMin, ImVec2 stageMax);
