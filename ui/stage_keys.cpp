// ui/stage_keys: the picture with the keyboard (see stage_keys.h).
#include "ui/stage_keys.h"

#include <imgui_internal.h>

#include <algorithm>

#include "app/user_boxes.h"
#include "base/clock.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"

namespace {

// Lets the keyboard do on the picture what the mouse does: place, select, move and resize boxes,
// or step through the video when no box is selected. stageKeys runs each frame and picks one of
// these by the drawing mode and the selection. Arrow edits go through the same app.stage drag as
// the mouse, marked byKeys, so steps gather in the drag box and endDrag stores them once. Seeks
// are left as a request for the player.
constexpr int64_t kSecond = 10000000;  // 100 ns
constexpr ImGuiKey kArrows[] = {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow};

// True also for the repeats of a held key, so holding an arrow keeps stepping.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(key, true); }

bool anyArrowDown() {
    for (ImGuiKey key : kArrows)
        if (ImGui::IsKeyDown(key)) return true;
    return false;
}

const Box* selectedAt(const App& app, int32_t frame) {
    const int32_t k = app.selectedBox;
    if (k < 0 || size_t(k) >= app.file.userBoxes.size()) return nullptr;
    return boxAtFrame(app.file.userBoxes[size_t(k)], frame);
}

// A new box by keys: a square a quarter of the picture's shorter side, in the middle.
Box middleBox(const StageView& view) {
    const float w = float(view.displayWidth), h = float(view.displayHeight);
    // At least 10 points on screen, by the smaller scale so both sides reach it. A 1920 x 1080
    // picture normally gives 270, so a box from (825, 405) to (1095, 675).
    const float side = std::max(std::min(w, h) / 4, pt(10) / std::min(view.sx, view.sy));
    return Box{(w - side) / 2, (h - side) / 2, (w + side) / 2, (h + side) / 2};
}

void selectNextBox(App& app, int32_t frame) {
    const int32_t n = (int32_t)app.file.userBoxes.size();
    // Goes round the list once and ends on the current box: with three boxes and 1 selected it
    // tries 2, 0, 1. An empty list never reaches the modulo, and if no box is on this frame the
    // selection stays.
    for (int32_t step = 1; step <= n; step++) {
        const int32_t k = ((app.selectedBox < 0 ? -1 : app.selectedBox) + step) % n;
        if (boxAtFrame(app.file.userBoxes[size_t(k)], frame)) {
            app.selectedBox = k;
            app.scrollToBox = true;
            return;
        }
    }
}

// The arrows pressed this frame (with repeat) as a step in picture pixels:
// 2 points on screen, 20 with Shift, never less than one picture pixel.
ImVec2 arrowStep(const StageView& view) {
    const float points = ImGui::GetIO().KeyShift ? 20 : 2;
    // Dividing by the scale keeps the step even on screen: 2 window pixels at 0.25 are 8 picture
    // pixels, while at 4 the half pixel is raised to 1.
    const float sx = std::max(1.0f, pt(points) / view.sx), sy = std::max(1.0f, pt(points) / view.sy);
    ImVec2 step(0, 0);
    if (pressed(ImGuiKey_LeftArrow)) step.x -= sx;
    if (pressed(ImGuiKey_RightArrow)) step.x += sx;
    if (pressed(ImGuiKey_UpArrow)) step.y -= sy;
    if (pressed(ImGuiKey_DownArrow)) step.y += sy;
    return step;
}

void editBox(App& app, const StageView& view, const Box& selected) {
    const ImVec2 step = arrowStep(view);
    if (step.x == 0 && step.y == 0) return;
    StageDrag& d = app.stage;
    const bool resize = ImGui::GetIO().KeyCtrl;
    // The first step opens the drag and keeps the starting box, which endDrag compares with the
    // result. Later steps join the same drag, even if Ctrl is pressed or let go in between.
    if (!d.byKeys) {
        d.byKeys = true;
        d.mode = resize ? DragMode::BottomRight : DragMode::Move;
        d.startBox = d.box = selected;
        app.player.playing.store(false);
    }
    const float w = float(view.displayWidth), h = float(view.displayHeight);
    if (!resize) {
        // Adds to the box so far, where a mouse drag starts from startBox each time, because a key
        // press gives only one step.
        d.box = movedWithin(d.box, step.x, step.y, view.displayWidth, view.displayHeight);
        return;
    }
    // Never smaller than a drawn box may be, never past the picture's edge.
    const float minW = pt(10) / view.sx, minH = pt(10) / view.sy;
    // With the left edge at 100, a least width of 20 and a picture 1000 wide, the right edge stays
    // between 120 and 1000. The outer min and max keep the two limits in order near the edge, as
    // clamp requires.
    d.box.x2 = std::clamp(d.box.x2 + step.x, std::min(d.box.x1 + minW, w), std::max(w, d.box.x1 + minW));
    d.box.y2 = std::clamp(d.box.y2 + step.y, std::min(d.box.y1 + minH, h), std::max(h, d.box.y1 + minH));
}

void seekBy(App& app, int64_t delta, bool toFirst, bool toLast) {
    const std::vector<int64_t>& times = app.file.scanned->scan.frameTimes;
    // Also guards front() and back() below, which need at least one frame time.
    if (isPhoto(app.file) || times.empty()) return;
    const int64_t asked = app.player.seekRequest.load();
    // Counts from a request still waiting, if there is one, so quick presses add up: with 5 s
    // asked for, another Right asks for 6 s. A negative value means none is waiting.
    const int64_t from = asked >= 0 ? asked : app.shownFrameTime;
    const int64_t target = toFirst ? times.front() : toLast ? times.back() : from + delta;
    app.player.seekRequest.store(std::clamp(target, times.front(), times.back()));
    app.liveUntilMs = steadyMs() + 1000;
}

}  // namespace

void stageKeys(App& app, const StageView& view) {
    StageDrag& d = app.stage;
    // Reads the last item made, so any item put between the "##stage" button and this call would
    // break it.
    d.keyFocus = keyboardFocused();
    const bool idle = app.job.jobState.load() == JobState::Idle && !isBusy(app.screen);
    if (d.keyFocus) {
        // The keys are claimed even while a job runs, when they do nothing here, so the arrows do
        // not move the focus away.
        const ImGuiID id = ImGui::GetItemID();
        for (ImGuiKey key : {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow,
                             ImGuiKey_Home, ImGuiKey_End, ImGuiKey_Enter, ImGuiKey_KeypadEnter, ImGuiKey_Space})
            ImGui::SetKeyOwner(key, id);
    }
    if (d.keyFocus && idle) {
        // Comes before selecting, as the same Enter would otherwise pick a box while the user
        // wants a new one.
        if (app.drawingMode && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeypadEnter))) {
            app.drawingMode = false;
            addUserBox(app, middleBox(view));
        } else if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeypadEnter)) {
            selectNextBox(app, view.frame);
        } else if (const Box* selected = selectedAt(app, view.frame)) {
            editBox(app, view, *selected);
        } else {
            if (pressed(ImGuiKey_LeftArrow)) seekBy(app, -kSecond, false, false);
            if (pressed(ImGuiKey_RightArrow)) seekBy(app, kSecond, false, false);
            if (pressed(ImGuiKey_Home)) seekBy(app, 0, true, false);
            if (pressed(ImGuiKey_End)) seekBy(app, 0, false, true);
        }
    }
    // The box is placed once the arrows are let go (or the keyboard moved on).
    if (d.byKeys && (!d.keyFocus || !anyArrowDown())) endDrag(app, view);
}
