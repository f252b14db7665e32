// ui/review_screen: where the user lands after a scan. A top bar with the
// file, the picture (the stage) on the left, the faces panel on the right, and
// a bottom bar with the effect and the save button. A set's list stands
// left of the picture, and "Save all" beside the save button. Its keys are app/keys'.
#include "ui/review_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/choices.h"
#include "app/dialogs.h"
#include "base/file_name.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/faces_panel.h"
#include "ui/look.h"
#include "ui/set_list.h"
#include "ui/stage.h"
#include "ui/text_format.h"

// Lays out the review window anew each frame and passes clicks on to the app's actions. drawReview
// divides the space: a top bar of 64 points, a bottom bar of 76, and between them the stage and
// the faces panel, with a set's list on the left. A set with set.shown below zero has no file on
// view, and this runs through the whole screen: the top bar counts the files, a waiting card takes
// the place of stage and panel, and the save button is disabled while "Save all" is not.
static void drawTopBar(App& app) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = app.viewportX, y0 = app.viewportY, right = x0 + app.viewportWidth;
    const float barH = pt(64);
    if (app.logoTexture) {
        const ImVec2 at(std::floor(x0 + pt(20)), std::floor(y0 + (barH - pt(32)) / 2));
        dl->AddImage(ImTextureID(intptr_t(app.logoTexture)), at, ImVec2(at.x + pt(32), at.y + pt(32)));
    }

    const char* openLabel = kOpenAnotherEllipsis;
    const float bw = std::floor(textSize(semiBoldFont, pt(15), openLabel).x + pt(40));
    const ImVec2 buttonAt(std::floor(right - pt(20) - bw), std::floor(y0 + (barH - pt(36)) / 2));
    const ImVec2 as = textSize(regularFont, pt(14), "About");
    const ImVec2 aboutAt(std::floor(buttonAt.x - pt(20) - as.x), std::floor(y0 + (barH - as.y) / 2));
    // Submitted left to right, the order Tab takes them in.
    if (linkText("About", aboutAt, 14, InkSoft)) app.showAbout = true;
    const bool open = pillButton(openLabel, buttonAt, bw, PillSecondary, 36);

    // The logo's 32 points are counted even when there is no texture, so the text starts at the
    // same place.
    const float nameX = std::floor(x0 + pt(20) + pt(32) + pt(12));
    // What is left between the name's start and the About link, less a gap of 24 points. A very
    // narrow window would make it negative, so it stops at zero.
    const float room = std::max(0.0f, aboutAt.x - pt(24) - nameX);
    const float top = std::floor(y0 + (barH - lineHeight(16) - lineHeight(14)) / 2);
    const std::string name = fitText(fileNameOf(app.file.openedPath), 16, room, true);
    drawText(semiBoldFont, pt(16), ImVec2(nameX, top), Ink, name.c_str());
    char summary[160];
    const ScanResult& scan = app.file.scanned->scan;
    // The set case comes first, since with no file on view there is no size or duration to tell.
    if (isSet(app.set) && app.set.shown < 0)
        std::snprintf(summary, sizeof summary, kSetFiles, int(app.set.entries.size()));
    else if (isPhoto(app.file))
        std::snprintf(summary, sizeof summary, kPhotoSummary, scan.displayWidth, scan.displayHeight);
    else
        std::snprintf(summary, sizeof summary, kVideoSummary,
                      formatTime(app.file.scanned->videoInfo.duration).c_str(), scan.displayWidth,
                      scan.displayHeight);
    const std::string line = fitText(summary, 14, room, false);
    drawText(regularFont, pt(14), ImVec2(nameX, top + lineHeight(16)), InkSoft, line.c_str());

    // The click is kept until the whole bar has been drawn from app.file.
    if (open) showOpenDialog(app);
}

// The three effects as one strip, in Effect order; the chosen one raised in white.
static void drawEffectChoice(App& app, ImVec2 at) {
    const auto& kLabels = kEffectNames;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float widest = 0;
    for (const char* label : kLabels) widest = std::max(widest, textSize(semiBoldFont, pt(14.5f), label).x);
    // Each segment takes the width of the widest label plus 32 points, so the strip is even and
    // does not shift with the choice. The loop below counts to 3, so kEffectNames needs that many
    // entries, in the order of Effect's values.
    const float segW = std::floor(widest + pt(32)), inset = pt(3), h = pt(38);
    dl->AddRectFilled(at, ImVec2(at.x + 3 * segW + 2 * inset, at.y + h), IM_COL32(234, 237, 241, 255), pt(10));
    for (int i = 0; i < 3; ++i) {
        const ImVec2 min(at.x + inset + i * segW, at.y + inset), max(min.x + segW, at.y + h - inset);
        // The segments share the label "##fx"; the pushed index is what tells them apart for
        // ImGui.
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(min);
        bool clicked = ImGui::InvisibleButton("##fx", ImVec2(segW, max.y - min.y), ImGuiButtonFlags_EnableNav);
        const bool hovered = ImGui::IsItemHovered();
        handCursorIfHovered();
        ImGui::PopID();
        // One choice of three, like radio buttons: the arrow keys choose the
        // neighbour as they move the focus to it.
        if (keyboardFocused()) {
            // The index is also the Effect value, so the neighbours are i - 1 and i + 1. The
            // bounds stop at the ends; the choice does not wrap round.
            if (i > 0 && ImGui::IsKeyPressed(ImGuiKey_LeftArrow)) chooseEffect(app, Effect(i - 1));
            if (i < 2 && ImGui::IsKeyPressed(ImGuiKey_RightArrow)) chooseEffect(app, Effect(i + 1));
        }
        const bool selected = int(app.file.effect) == i;
        if (selected) {
            // A faint copy one point lower goes down first, so that the white segment on top seems
            // to cast a shadow.
            dl->AddRectFilled(ImVec2(min.x, min.y + pt(1)), ImVec2(max.x, max.y + pt(1)), IM_COL32(16, 24, 40, 14),
                              pt(8));
            dl->AddRectFilled(min, max, White, pt(8));
        }
        const ImVec2 ts = textSize(semiBoldFont, pt(14.5f), kLabels[i]);
        drawText(semiBoldFont, pt(14.5f),
                 ImVec2(std::floor(min.x + (segW - ts.x) / 2), std::floor(min.y + (max.y - min.y - ts.y) / 2)),
                 selected || hovered ? Ink : InkSoft, kLabels[i]);
        // The ring belongs to the last submitted item, so it has to be drawn before the next
        // segment's button.
        focusRing(pt(8));
        if (clicked) chooseEffect(app, Effect(i));
    }
}

static void drawBottomBar(App& app) {
    const float x0 = app.viewportX, right = x0 + app.viewportWidth;
    // The 76 points must match the space drawReview leaves free at the bottom.
    const float barTop = app.viewportY + app.viewportHeight - pt(76), barH = pt(76);
    const ImVec2 ls = textSize(regularFont, pt(15), kHideWith);
    drawText(regularFont, pt(15), ImVec2(std::floor(x0 + pt(20)), std::floor(barTop + (barH - ls.y) / 2)), InkSoft,
             kHideWith);
    drawEffectChoice(app, ImVec2(std::floor(x0 + pt(20) + ls.x + pt(14)), std::floor(barTop + (barH - pt(38)) / 2)));

    const char* saveLabel = isPhoto(app.file) ? kSavePhoto : kSaveVideo;
    const float bw = pillWidth(saveLabel, 150);
    const bool following = app.file.followBox >= 0;
    const bool none = isSet(app.set) && app.set.shown < 0;
    const float saveX = std::floor(right - pt(20) - bw), buttonY = std::floor(barTop + (barH - pt(42)) / 2);
    const bool save = pillButton(saveLabel, ImVec2(saveX, buttonY), bw, following || none ? PillDisabled : PillPrimary, 42);
    // The conditions that grey the button are tested again with the click, so the dialog does not
    // depend on what pillButton returns for a disabled pill.
    if (save && !following && !none) showSaveDialog(app);
    if (!isSet(app.set)) return;
    // Save all beside Save, with its shortcut under the label's weight.
    const float allW = pillWidth(kSaveAll, 120);
    // Needs no file on view, so `none` does not matter here; only a followBox of zero or more
    // disables it.
    const bool all = pillButton(kSaveAll, ImVec2(std::floor(saveX - pt(12) - allW), buttonY), allW,
                                following ? PillDisabled : PillSecondary, 42);
    const float kw = textSize(regularFont, pt(12), kSaveAllShortcut).x;
    // Centred under the button, 2 points below its height of 42.
    drawText(regularFont, pt(12), ImVec2(std::floor(saveX - pt(12) - allW / 2 - kw / 2), std::floor(buttonY + pt(44))),
             InkMuted, kSaveAllShortcut);
    if (all && !following) showSaveAllDialog(app);
}

// Widths are settled before anything is drawn: the list first, then the face columns that fit
// beside it, then the panel for those columns; the stage gets the rest. At a uiScale of 1 and 1400
// pixels, a set's list takes 300 plus a gap of 16, and faceColumns is asked about 1084.
void drawReview(App& app) {
    const float x0 = app.viewportX, y0 = app.viewportY;
    // setListWidth takes points and returns pixels, hence the division by uiScale. The 16 points
    // are the gap to the stage, taken off again where the list itself is drawn.
    const float listW = isSet(app.set) ? setListWidth(app.viewportWidth / uiScale) + pt(16) : 0;
    const int columns = faceColumns((app.viewportWidth - listW) / uiScale);
    const float panelW = facesPanelWidth(columns);
    const float top = y0 + pt(64), bottom = y0 + app.viewportHeight - pt(76);
    const ImVec2 panelMin(std::floor(x0 + app.viewportWidth - pt(20) - panelW), std::floor(top));
    const ImVec2 panelMax(panelMin.x + panelW, std::floor(bottom));

    drawTopBar(app);
    float stageX = std::floor(x0 + pt(20));
    if (isSet(app.set)) {
        drawSetList(app, ImVec2(stageX, std::floor(top)), ImVec2(stageX + listW - pt(16), panelMax.y));
        stageX = std::floor(stageX + listW);
        // The card covers stage and panel together. Leaving here also keeps focusFirstFace as it
        // is, so a pending request waits until a file is on view.
        if (app.set.shown < 0) {
            drawSetWaiting(app, ImVec2(stageX, std::floor(top)), ImVec2(panelMax.x, panelMax.y));
            drawBottomBar(app);
            return;
        }
    }
    drawStage(app, ImVec2(stageX, std::floor(top)), ImVec2(panelMin.x - pt(20), panelMax.y));
    drawFacesPanel(app, panelMin, panelMax, columns);
    // Cleared after the panel has had its chance, so a request does not linger and move the focus
    // in some later frame.
    app.focusFirstFace = false;  // no grid to take it
    drawBottomBar(app);
}
