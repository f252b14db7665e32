#pragma once
// base/box: the rectangle every layer hides, tracks and draws. A plain value.
// A rectangle in pixels: left, top, right, bottom. x1 >= x2 stands for no box.
struct Box {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
