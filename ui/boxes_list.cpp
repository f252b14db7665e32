// ui/boxes_list: the list of the user's boxes (see boxes_list.h).
#include "ui/boxes_list.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "app/user_boxes.h"
#include "base/clock.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/text_format.h"

namespace {

// Lists the user's boxes as rows under a heading, and lets the user select, retime and delete
// them. drawBoxesList walks the boxes and hands each to drawRow, which draws the row, takes its
// clicks and leaves the cursor where the next row starts. rowHeight is shared by the drawing and
// by boxesListHeight, so the height a caller reserves matches what is drawn. The open row is
// app.selectedBox, with -1 for none; canChange blocks changes to it while a job or a busy screen
// is active.
bool canChange(const App& app) { return app.job.jobState.load() == JobState::Idle && !isBusy(app.screen); }

// In points, a closed row is 48 + 2 * 8 = 64. The selected row adds 40 for the delete button, and
// on a video another 40 for the start and end buttons: 104 on a photo, 144 on a video. drawRow
// must place its buttons to match.
float rowHeight(const App& app, int32_t k) {
    float h = pt(48) + 2 * pt(8);
    if (k == app.selectedBox) {
        h += pt(32) + pt(8);
        if (!isPhoto(app.file)) h += pt(32) + pt(8);
    }
    return h;
}

// What the row says under the box's name.
std::string boxDetail(const App& app, int32_t k) {
    if (k == app.file.followBox) return kFollowingShort;
    const UserBox& u = app.file.userBoxes[size_t(k)];
    const std::vector<int64_t>& times = app.file.scanned->scan.frameTimes;
    // The last frame is inclusive: a box starting at frame 10 with 5 entries ends at frame 14. The
    // sum is 64-bit, and a range outside the scanned frame times falls through to the plain label.
    const int64_t last = (int64_t)u.firstFrame + (int64_t)u.boxes.size() - 1;
    if (!isPhoto(app.file) && !u.boxes.empty() && u.firstFrame >= 0 && last < (int64_t)times.size())
        return formatTimeRange(times[size_t(u.firstFrame)], times[size_t(last)]);
    return kHiddenChip;
}

void clickRow(App& app, int32_t k) {
    if (!canChange(app)) return;
    app.drawingMode = false;
    // A second click on the selected row closes it.
    if (app.selectedBox == k) {
        app.selectedBox = -1;
        return;
    }
    app.selectedBox = k;
    const UserBox& u = app.file.userBoxes[size_t(k)];
    // Playback moves only if boxAtFrame finds nothing on the shown frame. A negative firstFrame
    // turns into a huge size_t, so the size check rejects it too.
    if (!isPhoto(app.file) && !boxAtFrame(u, shownFrame(app)) && size_t(u.firstFrame) < app.file.scanned->scan.frameTimes.size()) {
        // Show the box: go to where it starts.
        app.player.playing.store(false);
        app.player.seekRequest.store(app.file.scanned->scan.frameTimes[size_t(u.firstFrame)]);
        app.liveUntilMs = steadyMs() + 1000;
    }
}

void drawRow(App& app, int32_t k, float width) {
    ImGui::PushID(k);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float height = rowHeight(app, k);
    const bool selected = k == app.selectedBox;
    // The action buttons sit on the row and take their own clicks.
    ImGui::SetNextItemAllowOverlap();
    const bool clicked = ImGui::InvisibleButton("##box", ImVec2(width, height), ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + width, min.y + height);
    if (selected && app.scrollToBox) {
        // Only a row cut off by the list's edge is scrolled to.
        const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowHeight();
        if (min.y < top || max.y > bottom) ImGui::SetScrollHereY();
        app.scrollToBox = false;
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, White, pt(12));
    dl->AddRect(min, max, selected ? Accent : hovered ? LineHover : Line, pt(12), 0, selected ? pt(2) : pt(1));
    const ImVec2 t0(min.x + pt(8), min.y + pt(8)), t1(t0.x + pt(48), t0.y + pt(48));
    // The thumbnails may be fewer than the boxes; a row without one gets a plain square.
    SDL_Texture* texture = size_t(k) < app.boxThumbnails.size() ? app.boxThumbnails[size_t(k)] : nullptr;
    if (texture)
        dl->AddImageRounded(ImTextureID(intptr_t(texture)), t0, t1, ImVec2(0, 0), ImVec2(1, 1), White, pt(7));
    else
        dl->AddRectFilled(t0, t1, Fill, pt(7));

    char name[32];
    std::snprintf(name, sizeof name, kBoxNumber, (int)k + 1);
    const float textLeft = t1.x + pt(12), textWidth = max.x - pt(12) - textLeft;
    const float nameHeight = lineHeight(15);
    const float top = std::floor(t0.y + (pt(48) - nameHeight - lineHeight(13.5f)) / 2);
    drawText(semiBoldFont, pt(15), ImVec2(textLeft, top), Ink, name);
    const std::string detail = fitText(boxDetail(app, k), 13.5f, textWidth, false);
    drawText(regularFont, pt(13.5f), ImVec2(textLeft, top + nameHeight), InkSoft, detail.c_str());
    // The ring goes around the last ImGui item, so it is drawn before the pill buttons below
    // replace the row's own button as that item.
    focusRing(pt(12));

    if (selected) {
        const PillStyle style = canChange(app) ? PillSecondary : PillDisabled;
        const float inner = width - 2 * pt(8);
        float y = t1.y + pt(8);
        if (!isPhoto(app.file)) {
            const float gap = pt(8), half = (inner - gap) / 2;
            if (pillButton(kStartsHere, ImVec2(min.x + pt(8), y), half, style, 32)) setBoxStart(app, k);
            if (pillButton(kEndsHere, ImVec2(min.x + pt(8) + half + gap, y), half, style, 32)) setBoxEnd(app, k);
            y += pt(32) + pt(8);
        }
        if (pillButton(kDeleteBox, ImVec2(min.x + pt(8), y), inner, style, 32)) deleteUserBox(app, k);
    }
    if (clicked) clickRow(app, k);
    // The pill buttons moved the cursor, so it is set again to 8 points below this row.
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y + pt(8)));
    ImGui::PopID();
}

}  // namespace

float boxesListHeight(const App& app) {
    if (app.file.userBoxes.empty()) return 0;
    float h = lineHeight(14) + pt(8);
    // The gap after the last row is counted too, as drawRow leaves one there.
    for (int32_t k = 0; k < (int32_t)app.file.userBoxes.size(); k++) h += rowHeight(app, k) + pt(8);
    return h;
}

void drawBoxesList(App& app, float width) {
    if (app.file.userBoxes.empty()) return;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    drawText(regularFont, pt(14), at, InkSoft, kBoxesYouDrew);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + lineHeight(14) + pt(8)));
    ImGui::PushID("boxes");
    for (int32_t k = 0; k < (int32_t)app.file.userBoxes.size(); k++) drawRow(app, k, width);
    ImGui::PopID();
}
