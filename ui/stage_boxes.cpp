// ui/stage_boxes: the user's boxes on the stage (see stage_boxes.h).
#include "ui/stage_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/sentences.h"
#include "app/user_boxes.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"

namespace {

// Turns mouse presses and drags on the picture into changes of the user's boxes, and draws those
// boxes. stageMouse makes the button, starts a drag through press, feeds it through drag while the
// button is held and finishes it with endDrag. All of them share app.stage, where the box being
// drawn or moved lives until endDrag adds it or anchors it at the shown frame. Boxes stay in
// picture pixels; the StageView converts them to window pixels for drawing and for hit tests.
Box sortedBox(Box b) {
    if (b.x1 > b.x2) std::swap(b.x1, b.x2);
    if (b.y1 > b.y2) std::swap(b.y1, b.y2);
    return b;
}

// The reverse of pictureAt but without its clamp, so a box that sticks out of the picture keeps
// its true place.
ImVec2 screenMin(const StageView& v, const Box& b) { return ImVec2(v.min.x + b.x1 * v.sx, v.min.y + b.y1 * v.sy); }
ImVec2 screenMax(const StageView& v, const Box& b) { return ImVec2(v.min.x + b.x2 * v.sx, v.min.y + b.y2 * v.sy); }

// Null when nothing is selected, when the index is past the list's end, or when the selected box
// has no place at this frame.
const Box* selectedAt(const App& app, int32_t frame) {
    const int32_t k = app.selectedBox;
    if (k < 0 || size_t(k) >= app.file.userBoxes.size()) return nullptr;
    return boxAtFrame(app.file.userBoxes[size_t(k)], frame);
}

// Guards only the start of a drag and the cursor; a drag already running still goes on and ends.
bool canPress(const App& app) { return app.job.jobState.load() == JobState::Idle && !isBusy(app.screen); }

// Decides what a press begins, in order: a new box in drawing mode, then the selected box, then
// the topmost box under the mouse. If none fits, the mode stays None and no drag follows.
void press(App& app, const StageView& view, ImVec2 mouse) {
    StageDrag& d = app.stage;
    app.player.playing.store(false);
    // Kept in window pixels, because a move is measured from the raw mouse travel since the press.
    d.pressX = mouse.x;
    d.pressY = mouse.y;
    const ImVec2 p = pictureAt(view, mouse);
    if (app.drawingMode) {
        d.mode = DragMode::Draw;
        // Starts with no size; startBox keeps the pressed point as the fixed corner while the
        // mouse pulls the other.
        d.startBox = d.box = Box{p.x, p.y, p.x, p.y};
        return;
    }
    // Tried before the other boxes, so the selected one can still be grabbed by a corner from just
    // outside it, or where another box lies over it.
    if (const Box* selected = selectedAt(app, view.frame)) {
        const DragMode grab = grabAt(view, *selected, mouse, pt(9));
        if (grab != DragMode::None) {
            d.mode = grab;
            d.startBox = d.box = *selected;
            return;
        }
    }
    const int32_t under = boxUnder(app, view.frame, p);
    if (under >= 0) {
        app.selectedBox = under;
        app.scrollToBox = true;
        d.mode = DragMode::Move;
        // boxUnder returns only an index whose box exists at this frame, so the pointer is not
        // null here.
        d.startBox = d.box = *boxAtFrame(app.file.userBoxes[size_t(under)], view.frame);
        return;
    }
    app.selectedBox = -1;
}

// Works out the box afresh from startBox on each call instead of adding up small steps, so a box
// pushed against the edge follows the mouse again once it comes back.
void drag(App& app, const StageView& view, ImVec2 mouse) {
    StageDrag& d = app.stage;
    const ImVec2 p = pictureAt(view, mouse);
    if (d.mode == DragMode::Draw) {
        // Sorted so a box can be drawn in any direction: from (100, 80) to (40, 120) gives 40, 80,
        // 100, 120.
        d.box = sortedBox(Box{d.startBox.x1, d.startBox.y1, p.x, p.y});
    } else if (d.mode == DragMode::Move) {
        // Takes the unclamped mouse, unlike the other modes; movedWithin sets the limit by the
        // box's edges, not by the mouse's position.
        d.box = movedWithin(d.startBox, (mouse.x - d.pressX) / view.sx, (mouse.y - d.pressY) / view.sy,
                            view.displayWidth, view.displayHeight);
    } else if (isCorner(d.mode)) {
        d.box = resizedTo(d.startBox, d.mode, p);
    }
}

}  // namespace

void endDrag(App& app, const StageView& view) {
    StageDrag& d = app.stage;
    // Measured on screen, so the least size looks the same at any scale: if pt(10) is 10 pixels
    // and the scale 0.5, a side needs 20 picture pixels.
    const float w = (d.box.x2 - d.box.x1) * view.sx, h = (d.box.y2 - d.box.y1) * view.sy;
    const bool bigEnough = w >= pt(10) && h >= pt(10);
    if (d.mode == DragMode::Draw && bigEnough) {
        // Drawing mode ends only when the box is accepted; after one that is too small the user
        // can simply draw again.
        app.drawingMode = false;
        addUserBox(app, d.box);
    } else if (d.mode >= DragMode::Move && bigEnough && app.selectedBox >= 0 &&
               size_t(app.selectedBox) < app.file.userBoxes.size()) {
        // Sums the shift of all four edges in picture pixels. Moving a box 3 to the right counts
        // as 6, since both sides shift; pulling a corner 3 to the right counts as 3.
        const float change = std::fabs(d.box.x1 - d.startBox.x1) + std::fabs(d.box.y1 - d.startBox.y1) +
                             std::fabs(d.box.x2 - d.startBox.x2) + std::fabs(d.box.y2 - d.startBox.y2);
        // A click on a box is not a move: a pixel of jitter leaves it as it was.
        // Keys have no jitter; any step counts.
        if (change > (d.byKeys ? 0.0f : 1.0f)) setAnchor(app, app.selectedBox, view.frame, d.box);
    }
    // Reset even when the box was dropped, as the mode alone tells that a drag is running. byKeys
    // goes with it, or stageMouse would skip the next mouse drag.
    d.mode = DragMode::None;
    d.byKeys = false;
}

namespace {

ImGuiMouseCursor cornerCursor(DragMode corner) {
    return corner == DragMode::TopLeft || corner == DragMode::BottomRight ? ImGuiMouseCursor_ResizeNWSE
                                                                          : ImGuiMouseCursor_ResizeNESW;
}

// A running drag keeps its cursor wherever the mouse goes. Otherwise the tests follow the order
// and the 9 point reach of press, so the two must change together.
void setCursor(App& app, const StageView& view, ImVec2 mouse, bool hovered) {
    const StageDrag& d = app.stage;
    if (isCorner(d.mode)) {
        ImGui::SetMouseCursor(cornerCursor(d.mode));
    } else if (d.mode == DragMode::Move) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    } else if (d.mode == DragMode::None && hovered && !app.drawingMode) {
        const Box* selected = selectedAt(app, view.frame);
        const DragMode grab = selected ? grabAt(view, *selected, mouse, pt(9)) : DragMode::None;
        if (isCorner(grab)) {
            ImGui::SetMouseCursor(cornerCursor(grab));
        } else if (grab == DragMode::Move) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        } else if (boxUnder(app, view.frame, pictureAt(view, mouse)) >= 0) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
    }
}

// A dark, slightly see-through pill for text over the picture.
void overlayPill(ImVec2 min, ImVec2 max, float rounding) {
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, IM_COL32(20, 24, 31, 215), rounding);
}

}  // namespace

// Needs non-zero scales, which drawStage checks before it calls in here. With the picture at x 100
// and a scale of 0.5, a mouse at x 300 is picture pixel 400.
ImVec2 pictureAt(const StageView& view, ImVec2 mouse) {
    const float x = (mouse.x - view.min.x) / view.sx, y = (mouse.y - view.min.y) / view.sy;
    return ImVec2(std::clamp(x, 0.0f, float(view.displayWidth)), std::clamp(y, 0.0f, float(view.displayHeight)));
}

// Compares in window pixels, so the corners are as easy to hit on a picture shown small as on one
// shown large.
DragMode grabAt(const StageView& view, Box box, ImVec2 mouse, float grab) {
    const ImVec2 a = screenMin(view, box), b = screenMax(view, box);
    const struct {
        ImVec2 at;
        DragMode corner;
    } corners[] = {{a, DragMode::TopLeft},
                   {ImVec2(b.x, a.y), DragMode::TopRight},
                   {b, DragMode::BottomRight},
                   {ImVec2(a.x, b.y), DragMode::BottomLeft}};
    // Corners go before the inside, because their reach extends into the box. On a box so small
    // that they overlap, the first in the list wins.
    for (const auto& c : corners)
        if (std::fabs(mouse.x - c.at.x) <= grab && std::fabs(mouse.y - c.at.y) <= grab) return c.corner;
    return mouse.x >= a.x && mouse.x <= b.x && mouse.y >= a.y && mouse.y <= b.y ? DragMode::Move : DragMode::None;
}

// Limits the shift, not the edges, so the size never changes. In a width of 100, a box from 10 to
// 40 asked to move 80 moves 60 and ends at 70 to 100.
Box movedWithin(Box start, float dx, float dy, int32_t width, int32_t height) {
    // The zeros keep the lower limit at or below the upper one, as clamp requires, even for a box
    // wider than the picture, which then stays where it is.
    dx = std::clamp(dx, std::min(0.0f, -start.x1), std::max(0.0f, float(width) - start.x2));
    dy = std::clamp(dy, std::min(0.0f, -start.y1), std::max(0.0f, float(height) - start.y2));
    return Box{start.x1 + dx, start.y1 + dy, start.x2 + dx, start.y2 + dy};
}

Box resizedTo(Box b, DragMode corner, ImVec2 point) {
    // Picks which two edges follow the point; the opposite corner stays fixed.
    const bool left = corner == DragMode::TopLeft || corner == DragMode::BottomLeft;
    const bool top = corner == DragMode::TopLeft || corner == DragMode::TopRight;
    (left ? b.x1 : b.x2) = point.x;
    (top ? b.y1 : b.y2) = point.y;
    // Pulling a corner past the opposite one flips the box: 10 to 50 with its right edge pulled to
    // 4 becomes 4 to 10.
    return sortedBox(b);
}

int32_t boxUnder(const App& app, int32_t frame, ImVec2 p) {
    // Runs backwards because drawStageBoxes draws in list order, so the later box is the one seen
    // on top.
    for (int32_t k = (int32_t)app.file.userBoxes.size() - 1; k >= 0; k--) {
        const Box* b = boxAtFrame(app.file.userBoxes[size_t(k)], frame);
        if (b && p.x >= b->x1 && p.x <= b->x2 && p.y >= b->y1 && p.y <= b->y2) return k;
    }
    return -1;
}

void stageMouse(App& app, const StageView& view) {
    ImGui::SetCursorScreenPos(view.min);
    // Lets items made later over the picture, such as the Stop button, take the mouse from this
    // button.
    ImGui::SetNextItemAllowOverlap();
    // A request that is used once. It must come before the button, since the focus goes to the
    // next item made.
    if (app.stage.focusStage) {
        ImGui::SetKeyboardFocusHere();
        ImGui::SetNavCursorVisible(true);
        app.stage.focusStage = false;
    }
    ImGui::InvisibleButton("##stage", ImVec2(view.max.x - view.min.x, view.max.y - view.min.y),
                           ImGuiButtonFlags_EnableNav);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool allowed = canPress(app);
    // Only the mouse presses here; the picture's keys are stageKeys' (called next).
    if (ImGui::IsItemActivated() && allowed && ImGui::IsMouseDown(ImGuiMouseButton_Left)) press(app, view, mouse);
    // A drag ends when the button is no longer active, even if presses are not allowed by then.
    // Drags by keys are left to stageKeys.
    if (app.stage.mode != DragMode::None && !app.stage.byKeys) {
        if (ImGui::IsItemActive()) drag(app, view, mouse);
        else endDrag(app, view);
    }
    if (allowed) setCursor(app, view, mouse, ImGui::IsItemHovered());
}

void drawStageBoxes(App& app, const StageView& view) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(view.min, view.max, true);
    const StageDrag& d = app.stage;
    for (int32_t k = 0; k < (int32_t)app.file.userBoxes.size(); k++) {
        const Box* at = boxAtFrame(app.file.userBoxes[size_t(k)], view.frame);
        if (!at) continue;
        const bool selected = k == app.selectedBox;
        // The stored box does not change until endDrag, so during a drag the live one is shown in
        // its place.
        const Box b = selected && d.mode >= DragMode::Move ? d.box : *at;
        const ImVec2 a = screenMin(view, b), z = screenMax(view, b);
        if (!selected) {
            dl->AddRect(a, z, IM_COL32(255, 255, 255, 170), 0, 0, pt(1.5f));
            continue;
        }
        dl->AddRect(ImVec2(a.x + pt(1), a.y + pt(1)), ImVec2(z.x + pt(1), z.y + pt(1)), IM_COL32(0, 0, 0, 90), 0, 0,
                    pt(2));
        dl->AddRect(a, z, Accent, 0, 0, pt(2));
        // Half the side of a corner handle; the area that can be grabbed is wider, at 9 points
        // each way.
        const float h = pt(4.5f);
        for (const ImVec2& c : {a, ImVec2(z.x, a.y), z, ImVec2(a.x, z.y)}) {
            dl->AddRectFilled(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), White);
            dl->AddRect(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), Accent, 0, 0, pt(1.5f));
        }
    }
    if (d.mode == DragMode::Draw) {
        const ImVec2 a = screenMin(view, d.box), z = screenMax(view, d.box);
        dl->AddRectFilled(a, z, IM_COL32(47, 111, 235, 45));
        dl->AddRect(a, z, Accent, 0, 0, pt(2));
    } else if (d.mode == DragMode::None && app.drawingMode && ImGui::IsMouseHoveringRect(view.min, view.max)) {
        // Lines across the whole picture show where the new box's first corner will land.
        const ImVec2 m = ImGui::GetIO().MousePos;
        dl->AddLine(ImVec2(view.min.x, m.y), ImVec2(view.max.x, m.y), IM_COL32(255, 255, 255, 130), pt(1));
        dl->AddLine(ImVec2(m.x, view.min.y), ImVec2(m.x, view.max.y), IM_COL32(255, 255, 255, 130), pt(1));
    }
    // The focus ring of the picture, inside its edge: the stage around it is dark.
    if (d.keyFocus)
        dl->AddRect(ImVec2(view.min.x + pt(1.5f), view.min.y + pt(1.5f)), ImVec2(view.max.x - pt(1.5f), view.max.y - pt(1.5f)),
                    Accent, 0, 0, pt(3));
    dl->PopClipRect();
}

// Placed by the stage, not the picture, and drawn even when there is no picture, so following can
// still be stopped then.
void drawStageOverlays(App& app, ImVec2 stageMin, ImVec2 stageMax) {
    const float centre = (stageMin.x + stageMax.x) / 2;
    if (app.drawingMode && app.stage.mode == DragMode::None) {
        const ImVec2 ts = textSize(semiBoldFont, pt(14), kDragABox);
        const float w = ts.x + pt(32), top = stageMin.y + pt(14);
        const ImVec2 min(std::floor(centre - w / 2), std::floor(top));
        overlayPill(min, ImVec2(min.x + w, min.y + pt(36)), pt(18));
        drawText(semiBoldFont, pt(14), ImVec2(min.x + pt(16), std::floor(min.y + (pt(36) - ts.y) / 2)), White,
                 kDragABox);
    }
    if (app.file.followBox >= 0) {
        char text[96];
        // Thousandths to whole percent, cut off: 437 shows as 43.
        std::snprintf(text, sizeof text, kFollowingPercent, (int)(app.job.jobProgress.load() / 10));
        const ImVec2 ts = textSize(semiBoldFont, pt(14), text);
        const float button = pillWidth(kStopFollow, 70);
        const float w = ts.x + pt(36) + button, h = pt(48);
        const ImVec2 min(std::floor(centre - w / 2), std::floor(stageMax.y - pt(14) - h));
        const ImVec2 max(min.x + w, min.y + h);
        overlayPill(min, max, pt(12));
        drawText(semiBoldFont, pt(14), ImVec2(min.x + pt(18), std::floor(min.y + (h - ts.y) / 2)), White, text);
        // Only raises the flag; the pill stays until followBox turns negative.
        if (pillButton(kStopFollow, ImVec2(max.x - pt(8) - button, min.y + pt(8)), button, PillSecondary, 32))
            app.job.jobCancel.store(true);
    }
}
