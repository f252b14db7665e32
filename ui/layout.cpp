// ui/layout: the placement rule shared by the centred cards and the home column.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "ui/look.h"

ImVec2 placeBlock(const App& app, float w, float h) {
    float x = app.viewportX + (app.viewportWidth - w) / 2;
    float y = app.viewportY + std::max((app.viewportHeight - h) * 0.46f, pt(24));
    return ImVec2(std::floor(x), std::floor(y));
}
