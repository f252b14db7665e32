// ui/home_screen: the screen shown when no file is open. A centred column with
// the logo, the name, the tagline, the dashed drop zone holding the open
// button, and the privacy footer; the About link sits in the corner.
#include "ui/home_screen.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "app/dialogs.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"

// Steps along the unit direction from a to b, one dash plus one gap at a time, and cuts the last
// dash at b. With length 30, dash 7 and gap 5 the dashes start at 0, 12 and 24, and the last ends
// at 30 instead of 31. dash + gap must be above zero or the loop never ends.
static void dashedLine(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float dash, float gap, float thickness) {
    float length = std::hypot(b.x - a.x, b.y - a.y);
    // Equal end points have no direction; the division below would be by zero.
    if (length <= 0) return;
    ImVec2 dir((b.x - a.x) / length, (b.y - a.y) / length);
    for (float t = 0; t < length; t += dash + gap) {
        float e = std::min(t + dash, length);
        dl->AddLine(ImVec2(a.x + dir.x * t, a.y + dir.y * t), ImVec2(a.x + dir.x * e, a.y + dir.y * e), colour,
                    thickness);
    }
}

// Dashes along the straight edges, solid quarter circles at the corners.
static void dashedRoundedRect(ImDrawList* dl, ImVec2 min, ImVec2 max, float r, ImU32 colour) {
    float dash = pt(7), gap = pt(5), t = pt(1.5f);
    // The edges run clockwise, each shortened by r at both ends so that it meets the corner arcs.
    // The dash pattern starts afresh on every edge.
    dashedLine(dl, ImVec2(min.x + r, min.y), ImVec2(max.x - r, min.y), colour, dash, gap, t);
    dashedLine(dl, ImVec2(max.x, min.y + r), ImVec2(max.x, max.y - r), colour, dash, gap, t);
    dashedLine(dl, ImVec2(max.x - r, max.y), ImVec2(min.x + r, max.y), colour, dash, gap, t);
    dashedLine(dl, ImVec2(min.x, max.y - r), ImVec2(min.x, min.y + r), colour, dash, gap, t);
    const float pi = 3.14159265f;
    ImVec2 centres[] = {{min.x + r, min.y + r}, {max.x - r, min.y + r}, {max.x - r, max.y - r}, {min.x + r, max.y - r}};
    for (int i = 0; i < 4; ++i) {
        // Screen y points down, so growing angles turn clockwise. Corner 0 sweeps from pi (left)
        // to 1.5 pi (up), which is the top left; the order of centres has to follow the same turn.
        float a0 = pi + i * pi / 2;
        dl->PathArcTo(centres[i], r, a0, a0 + pi / 2, 12);
        dl->PathStroke(colour, ImDrawFlags_None, t);
    }
}

// A padlock in a square of `size` pixels at `min`.
static void drawPadlock(ImDrawList* dl, ImVec2 min, float size, ImU32 colour) {
    // The body fills the lower half of the square but only 0.7 of its width. For size 100 it
    // covers x 0 to 70 and y 50 to 100, with the shackle's arc centred at y 42 and radius 21.
    float bodyW = 0.7f * size, bodyH = 0.5f * size;
    ImVec2 bodyMax(min.x + bodyW, min.y + size);
    ImVec2 bodyMin(min.x, bodyMax.y - bodyH);
    float r = 0.21f * size, thick = 0.13f * size;
    ImVec2 c(min.x + bodyW / 2, bodyMin.y - 0.08f * size);
    // Both legs reach one pixel into the body, which is filled afterwards, so no gap shows where
    // they meet.
    dl->PathLineTo(ImVec2(c.x - r, bodyMin.y + 1));
    dl->PathArcTo(c, r, 3.14159265f, 2 * 3.14159265f, 12);
    dl->PathLineTo(ImVec2(c.x + r, bodyMin.y + 1));
    dl->PathStroke(colour, ImDrawFlags_None, thick);
    dl->AddRectFilled(bodyMin, bodyMax, colour, 0.12f * size);
}

static void centredText(ImFont* font, float sizePt, float x, float width, float y, ImU32 colour, const char* text) {
    // sizePt is in points, while x, width and y are already pixels. Text wider than the column
    // sticks out equally on both sides.
    float w = textSize(font, pt(sizePt), text).x;
    drawText(font, pt(sizePt), ImVec2(std::floor(x + (width - w) / 2), std::floor(y)), colour, text);
}

// The drop zone of width w at `min`, with the open button inside; true when
// either was clicked. The button is submitted after the zone and wins the overlap.
static bool drawDropZone(const App& app, ImVec2 min, float w) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + w, min.y + pt(236));
    ImGui::SetCursorScreenPos(min);
    // Without this the zone, submitted first, would keep the hover and the button on top of it
    // could not be pressed.
    ImGui::SetNextItemAllowOverlap();
    // ImGui asserts on a zero-sized button, and w can reach zero or below in a very narrow window.
    // The height of 236 points is repeated in drawHome's layout and must change there too.
    const bool zoneClicked = ImGui::InvisibleButton("##zone", ImVec2(std::max(w, 1.0f), pt(236)));
    const bool zoneHovered = ImGui::IsItemHovered();
    const float r = pt(16);
    const bool dragging = app.dragHover;
    // A drag outranks plain hover, and its solid border replaces the dashes.
    if (dragging) {
        dl->AddRectFilled(min, max, IM_COL32(234, 241, 254, 255), r);
        dl->AddRect(min, max, Accent, r, 0, pt(2));
    } else if (zoneHovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        dl->AddRectFilled(min, max, IM_COL32(250, 251, 253, 255), r);
        dashedRoundedRect(dl, min, max, r, IM_COL32(150, 178, 240, 255));
    } else {
        dl->AddRectFilled(min, max, White, r);
        dashedRoundedRect(dl, min, max, r, IM_COL32(196, 203, 214, 255));
    }

    const float cx = min.x + w / 2;
    const ImVec2 disc(cx, min.y + pt(30) + pt(26));
    dl->AddCircleFilled(disc, pt(26), dragging ? White : IM_COL32(234, 241, 254, 255), 48);
    drawOpenIcon(disc, pt(30));
    // Top margin 30, disc diameter 52 and a gap of 16 put the heading 98 points below the zone's
    // top.
    float y = min.y + pt(30) + pt(52) + pt(16);
    centredText(semiBoldFont, 18, min.x, w, y, Ink, dragging ? kDropToOpen : "Drop a video or photo here");
    y += lineHeight(18) + pt(14);
    const char* openLabel = "Open video or photo";
    const float bw = pillWidth(openLabel, 200);
    const bool openClicked = pillButton(openLabel, ImVec2(std::floor(cx - bw / 2), y), bw, PillPrimary, 40);
    y += pt(40) + pt(12);
    centredText(regularFont, 14, min.x, w, y, InkMuted, "MP4, MOV, M4V, JPG, PNG, HEIC, AVIF or WebP");
    return zoneClicked || openClicked;
}

void drawHome(App& app) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Leaves 32 points free on each side until the column reaches 620: at scale 1 a 600 pixel
    // window gives 536, a 1,000 pixel one gives 620.
    const float W = std::min(app.viewportWidth - pt(64), pt(620));
    // This sum has to match the steps y takes below, footer included; otherwise placeBlock
    // positions the column for the wrong height.
    const float H =
        pt(64) + pt(18) + lineHeight(30) + pt(2) + lineHeight(17) + pt(28) + pt(236) + pt(22) + lineHeight(15);
    const ImVec2 at = placeBlock(app, W, H);
    const float x = at.x;
    float y = at.y;

    if (app.logoTexture) {
        const float lx = std::floor(x + (W - pt(64)) / 2);
        dl->AddImage(ImTextureID(intptr_t(app.logoTexture)), ImVec2(lx, y), ImVec2(lx + pt(64), y + pt(64)));
    }
    y += pt(64) + pt(18);
    centredText(semiBoldFont, 30, x, W, y, Ink, "Obscurio");
    y += lineHeight(30) + pt(2);
    centredText(regularFont, 17, x, W, y, InkSoft, kHomeTagline);
    y += lineHeight(17) + pt(28);
    const bool open = drawDropZone(app, ImVec2(x, y), W);

    // The footer: padlock and the promise, centred as one line under the zone.
    const float fy = y + pt(236) + pt(22);
    const char* promise = kHomePromise;
    const ImVec2 ps = textSize(regularFont, pt(15), promise);
    const float lock = pt(15);
    // The padlock is drawn only 0.7 of its square wide, so that width, not the full square, goes
    // into the centring and into the text's start below.
    const float fw = 0.7f * lock + pt(7) + ps.x;
    const float fx = std::floor(x + (W - fw) / 2);
    drawPadlock(dl, ImVec2(fx, std::floor(fy + (ps.y - lock) / 2 - pt(1))), lock, InkSoft);
    drawText(regularFont, pt(15), ImVec2(std::floor(fx + 0.7f * lock + pt(7)), std::floor(fy)), InkSoft, promise);

    // About, in the window's bottom right corner.
    const ImVec2 as = textSize(regularFont, pt(14), "About");
    // Anchored to the viewport rather than the column, so it stays in the corner whatever
    // placeBlock returns.
    const ImVec2 aboutAt(app.viewportX + app.viewportWidth - pt(24) - as.x,
                         app.viewportY + app.viewportHeight - pt(18) - as.y);
    // drawMainWindow has already picked what this frame draws, so About appears on the next frame
    // at the earliest.
    if (linkText("About", aboutAt, 14, InkSoft)) app.showAbout = true;

    // Left until everything is submitted, so that nothing the call changes in app can affect a
    // half-drawn screen.
    if (open) showOpenDialog(app);
}
