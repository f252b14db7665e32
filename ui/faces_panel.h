#pragma once
// ui/faces_panel: the card beside the picture that lists every face found, to
// be clicked visible, and the boxes the user drew. Interface thread.
#include <imgui.h>

#include "app/app.h"

// Columns of the faces grid for a window `widthPoints` wide: 4 from 1,500
// points, 3 from 1,000, else 2.
int faceColumns(float widthPoints);
// The panel's width in pixels for that many columns of 112-point tiles.
float facesPanelWidth(int columns);
// Draws the panel into [min, max): heading, hint, the grid of tiles or its
// empty state, and the lower block with "Draw a box".
void drawFacesPanel(App& app, ImVec2 min, ImVec2 max, int columns);
