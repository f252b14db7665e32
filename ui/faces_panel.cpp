// ui/faces_panel: the faces grid. Every face starts hidden; a click on its
// tile keeps it visible in the saved copy and a second click hides it again.
// The picture on the stage follows each click at once (app/choices).
#include "ui/faces_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/choices.h"
#include "base/sentences.h"
#include "ui/boxes_list.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/text_format.h"

// Draws the faces panel and applies the user's clicks on it. drawFacesPanel fixes the heading at
// the top and the button block at the bottom, then gives the space between to drawGrid, a
// scrolling child window with the face tiles and the boxes list below them. A tile reads its state
// from keepVisible by the face's track and changes it through toggleFace. The tile, gap and margin
// sizes here are in points and feed both the panel's width and the grid's layout, so they must
// stay in step.
static const float kTile = 112, kGap = 12, kMargin = 18;

// A width of 1200 points gives 3 columns, for example; the result is never below 2, so the
// divisions by it in drawGrid are sound.
int faceColumns(float widthPoints) { return widthPoints >= 1500 ? 4 : widthPoints >= 1000 ? 3 : 2; }

// Two columns take 2 * 112 + 12 + 2 * 18 = 272 points, and three take 396.
float facesPanelWidth(int columns) { return pt(columns * kTile + (columns - 1) * kGap + 2 * kMargin); }

static void centredText(ImFont* font, float sizePt, float x, float width, float y, ImU32 colour, const char* text) {
    float w = textSize(font, pt(sizePt), text).x;
    drawText(font, pt(sizePt), ImVec2(std::floor(x + (width - w) / 2), std::floor(y)), colour, text);
}

// A disc with a plain face on it: nothing to pick here.
static void drawEmptyFace(ImVec2 c) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(c, pt(32), Fill, 48);
    const float r = pt(34) * 0.84f / 2;
    dl->AddCircle(c, r, InkMuted, 40, pt(1.6f));
    dl->AddCircleFilled(ImVec2(c.x - 0.36f * r, c.y - 0.2f * r), pt(1.7f), InkMuted, 12);
    dl->AddCircleFilled(ImVec2(c.x + 0.36f * r, c.y - 0.2f * r), pt(1.7f), InkMuted, 12);
    dl->AddLine(ImVec2(c.x - 0.34f * r, c.y + 0.38f * r), ImVec2(c.x + 0.34f * r, c.y + 0.38f * r), InkMuted,
                pt(1.6f));
}

// Must match the steps in drawTile. On a photo the picture ends at 104, the chip starts at 119 and
// ends at 141, and 10 points below it make 151. A video adds the time line and 2 points.
static float tileHeight(bool video) { return pt(kTile + 7 + 22 + 10) + (video ? pt(2) + lineHeight(13.5f) : 0); }

static void drawTile(App& app, int index, ImVec2 at, bool video) {
    const FaceItem& item = app.file.scanned->scan.faces[size_t(index)];
    // A track outside keepVisible counts as hidden.
    const bool inRange = item.track >= 0 && size_t(item.track) < app.file.keepVisible.size();
    const bool visible = inRange && app.file.keepVisible[size_t(item.track)] != 0;
    const float w = pt(kTile), h = tileHeight(video);

    ImGui::PushID(index);
    ImGui::SetCursorScreenPos(at);
    // A request made once: it has to come just before the button, since SetKeyboardFocusHere aims
    // at the next item, and it is cleared so that the focus is not pulled back on each frame.
    if (index == 0 && app.focusFirstFace) {
        ImGui::SetKeyboardFocusHere();
        ImGui::SetNavCursorVisible(true);
        app.focusFirstFace = false;
    }
    const bool clicked = ImGui::InvisibleButton("##face", ImVec2(w, h), ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    handCursorIfHovered();
    ImGui::PopID();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(at.x + w, at.y + h);
    dl->AddRectFilled(at, max, White, pt(12));
    if (visible) dl->AddRect(at, max, Good, pt(12), 0, pt(2));
    else dl->AddRect(at, max, hovered ? LineHover : Line, pt(12), 0, pt(1));

    const ImVec2 thumbMin(at.x + pt(8), at.y + pt(8)), thumbMax(at.x + pt(8 + 96), at.y + pt(8 + 96));
    // The thumbnail index may be negative or beyond the loaded textures; the tile then shows a
    // plain square.
    SDL_Texture* texture = item.thumbnail >= 0 && size_t(item.thumbnail) < app.faceThumbnails.size()
                               ? app.faceThumbnails[size_t(item.thumbnail)]
                               : nullptr;
    if (texture)
        dl->AddImageRounded(ImTextureID(intptr_t(texture)), thumbMin, thumbMax, ImVec2(0, 0), ImVec2(1, 1), White,
                            pt(8));
    else
        dl->AddRectFilled(thumbMin, thumbMax, Fill, pt(8));
    if (visible) {
        const ImVec2 c(thumbMax.x - pt(13), thumbMin.y + pt(13));
        dl->AddCircleFilled(c, pt(11), Good, 32);
        dl->AddCircle(c, pt(11), White, 32, pt(1.5f));
        drawTick(c, pt(13), White, pt(2));
    }

    float y = thumbMax.y + pt(7);
    if (video) {
        const std::string range = formatTimeRange(item.firstTime, item.lastTime);
        centredText(regularFont, 13.5f, at.x, w, y, InkSoft, range.c_str());
        y += lineHeight(13.5f) + pt(10);
    } else {
        y += pt(8);
    }
    const char* chip = visible ? kVisibleChip : kHiddenChip;
    const ImVec2 cs = textSize(semiBoldFont, pt(13), chip);
    const float chipW = cs.x + pt(20);
    const ImVec2 chipMin(std::floor(at.x + (w - chipW) / 2), std::floor(y));
    dl->AddRectFilled(chipMin, ImVec2(chipMin.x + chipW, chipMin.y + pt(22)), visible ? GoodLight : Fill, pt(11));
    drawText(semiBoldFont, pt(13), ImVec2(std::floor(chipMin.x + pt(10)), std::floor(chipMin.y + (pt(22) - cs.y) / 2)),
             visible ? Good : InkSoft, chip);

    focusRing(pt(12));
    if (hovered || keyboardFocused()) tooltip(visible ? kVisibleTip : kHiddenTip);
    // The choice belongs to the track, not to the tile's place in the grid. The click is applied
    // after drawing, so the tile shows its new state on the next frame.
    if (clicked) toggleFace(app, item.track);
}

static void drawGrid(App& app, ImVec2 at, float height, int columns) {
    const bool video = !isPhoto(app.file);
    const float tilesW = pt(columns * kTile + (columns - 1) * kGap);
    const float regionW = tilesW + pt(8) + ImGui::GetStyle().ScrollbarSize;
    // The child window clips its contents, so it starts 4 points further left and the tiles are
    // inset by the same 4 points. They stay in line with the panel's text, and their borders and
    // focus rings have room.
    ImGui::SetCursorScreenPos(ImVec2(at.x - pt(4), at.y));
    // Flattened: Tab and the arrow keys go in and out of the grid as if it were
    // part of the panel.
    if (ImGui::BeginChild("grid", ImVec2(regionW, height), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground)) {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float th = tileHeight(video);
        const int n = int(app.file.scanned->scan.faces.size());
        for (int i = 0; i < n; ++i) {
            // With 3 columns, face 7 lands in row 2, column 1, both counted from 0.
            const int row = i / columns, col = i % columns;
            drawTile(app, i,
                     ImVec2(origin.x + pt(4) + col * pt(kTile + kGap), origin.y + pt(4) + row * (th + pt(kGap))),
                     video);
        }
        // Rounded up so that a part-filled row counts: 7 faces in 3 columns take 3 rows.
        const int rows = (n + columns - 1) / columns;
        float listTop = origin.y + pt(4);
        // There is one gap fewer than rows. Without faces the boxes list starts at the top.
        if (rows > 0) listTop += rows * th + (rows - 1) * pt(kGap) + pt(6);
        ImGui::SetCursorScreenPos(ImVec2(origin.x + pt(4), listTop));
        drawBoxesList(app, tilesW);
        const float end = listTop + boxesListHeight(app);
        ImGui::SetCursorScreenPos(origin);
        // Everything above was placed by hand, so one item over the whole content tells ImGui how
        // far the grid scrolls.
        ImGui::Dummy(ImVec2(tilesW, end - origin.y + pt(4)));
    }
    // EndChild is needed even when BeginChild returns false.
    ImGui::EndChild();
}

void drawFacesPanel(App& app, ImVec2 min, ImVec2 max, int columns) {
    drawCard(min, max);
    const ScanResult& scan = app.file.scanned->scan;
    const int faces = int(scan.faces.size());
    const float x = min.x + pt(kMargin), inner = max.x - min.x - pt(2 * kMargin);
    float y = min.y + pt(kMargin);

    char heading[64];
    if (faces == 1) std::snprintf(heading, sizeof heading, "%s", kOneFace);
    else if (faces > 1) std::snprintf(heading, sizeof heading, kFacesCount, faces);
    else std::snprintf(heading, sizeof heading, "%s", scan.smallCount > 0 ? kEveryFaceHidden : kNoFacesFound);
    drawText(semiBoldFont, pt(17), ImVec2(std::floor(x), std::floor(y)), Ink, heading);
    y += lineHeight(17) + pt(2);
    // Without faces, the hint depends on whether the scan counted small ones.
    const char* hint = faces > 0 ? kClickToKeep : scan.smallCount > 0 ? kAllSmallOrBrief : kDrawIfMissed;
    y += wrappedText(true, x, y, inner, hint, 14, InkSoft, false) + pt(10);
    const float gridTop = y;

    // The lower block, laid out from the panel's bottom up.
    const bool idle = app.job.jobState.load() != JobState::Running && !isBusy(app.screen);
    const float buttonTop = max.y - pt(kMargin) - pt(38);
    std::string small;
    if (scan.smallCount == 1) {
        small = kOneSmallFace;
    } else if (scan.smallCount > 1) {
        char text[96];
        std::snprintf(text, sizeof text, kSmallFaces, scan.smallCount);
        small = text;
    }
    // Measured before it is drawn, because this text sits on top of the button and its start
    // depends on its height.
    const float smallH = small.empty() ? 0 : wrappedText(false, 0, 0, inner, small.c_str(), 13.5f, InkSoft, false);
    const float lowerTop = buttonTop - (small.empty() ? 0 : smallH + pt(10));
    const float separatorY = std::floor(lowerTop - pt(8));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x + pt(1), separatorY), ImVec2(max.x - pt(1), separatorY), Line,
                                        pt(1));
    if (!small.empty()) wrappedText(true, x, lowerTop, inner, small.c_str(), 13.5f, InkSoft, false);

    const float room = separatorY - pt(8) - gridTop;
    // The grid needs more than 40 points of height and at least one face or box. The empty face
    // appears only with more than 120 points, so on a very low panel this space stays blank.
    if (room <= pt(40) || (faces == 0 && app.file.userBoxes.empty())) {
        if (room > pt(120)) drawEmptyFace(ImVec2(std::floor(x + inner / 2), std::floor(gridTop + room / 2)));
    } else {
        drawGrid(app, ImVec2(x, gridTop), std::floor(room), columns);
    }

    const char* drawLabel = app.drawingMode ? kCancelDrawing : kDrawABox;
    const bool draw = pillButton(drawLabel, ImVec2(std::floor(x), std::floor(buttonTop)), std::floor(inner),
                                 idle ? PillSecondary : PillDisabled, 38);
    // Kept now, while the button is still the last item; both the tooltip and the click below use
    // it.
    const bool byKeys = keyboardFocused();
    if (!app.drawingMode && idle && (ImGui::IsItemHovered() || byKeys))
        tooltip(isPhoto(app.file) ? kDrawTipPhoto : kDrawTipVideo);
    if (draw) {
        // Drawing by keys goes on on the picture: it takes the keyboard.
        if (byKeys && !app.drawingMode) app.stage.focusStage = true;
        // The same button starts and cancels drawing. Either way the selected box is closed and
        // playback pauses.
        app.drawingMode = !app.drawingMode;
        app.selectedBox = -1;
        app.player.playing.store(false);
    }
}
