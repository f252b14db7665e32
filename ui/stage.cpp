// ui/stage: the stage's layout and picture (see stage.h); the boxes, the player
// bar and the note box draw themselves.
#include "ui/stage.h"

#include <algorithm>
#include <cmath>

#include "base/sentences.h"
#include "app/user_boxes.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/player_bar.h"
#include "ui/stage_boxes.h"
#include "ui/stage_keys.h"

// Splits the given area from the bottom up: the note box and the player bar take their heights
// first, and what is left becomes the stage. The preview texture is fitted into the stage and
// centred, or a line of text stands in while there is no texture. The fitted rectangle and its
// scale go into a StageView, which the mouse, the keys and the box drawing share, in that order,
// so the boxes show this frame's input. The overlays come last, over the picture, then the bar and
// the note box in the room kept for them.
void drawStage(App& app, ImVec2 min, ImVec2 max) {
    const float width = max.x - min.x;
    const float note = noteBoxHeight(app, width);
    float bottom = max.y;
    if (note > 0) bottom -= note + pt(14);
    const bool bar = hasPlayerBar(app);
    // The gap and height taken off here must match those added back when the bar is drawn below,
    // or the bar and the note box would overlap or leave the area.
    if (bar) bottom -= pt(14) + pt(40);
    const ImVec2 stageMax(max.x, bottom);
    const float height = stageMax.y - min.y;
    if (width < 1 || height < 1) return;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, stageMax, Stage, pt(14));
    if (!app.previewTexture || app.previewTextureWidth < 1 || app.previewTextureHeight < 1) {
        const char* text = app.player.previewFailed.load() ? kPreviewCantBeShown : kLoadingPreview;
        const ImVec2 ts = textSize(regularFont, pt(15), text);
        drawText(regularFont, pt(15),
                 ImVec2(std::floor(min.x + (width - ts.x) / 2), std::floor(min.y + (height - ts.y) / 2)), StageText,
                 text);
    } else {
        // The smaller ratio makes the whole picture fit: 1920 x 1080 in a 1000 x 500 stage gives
        // min(0.521, 0.463), so about 889 x 500.
        const float k = std::min(width / float(app.previewTextureWidth), height / float(app.previewTextureHeight));
        const float w = std::round(k * float(app.previewTextureWidth));
        const float h = std::round(k * float(app.previewTextureHeight));
        const ImVec2 at(std::floor(min.x + (width - w) / 2), std::floor(min.y + (height - h) / 2));
        const ImVec2 end(at.x + w, at.y + h);
        // Rounded only where the picture comes close to the stage's own corners.
        const float rounding = std::max(0.0f, pt(14) - std::min(at.x - min.x, at.y - min.y));
        drawPicture(ImTextureID(intptr_t(app.previewTexture)), at, end, rounding);

        StageView view;
        view.min = at;
        view.max = end;
        // Boxes are kept in the scan's display size, which need not be the texture's, so the scale
        // is taken from here.
        view.displayWidth = app.file.scanned->scan.displayWidth;
        view.displayHeight = app.file.scanned->scan.displayHeight;
        view.frame = shownFrame(app);
        if (view.displayWidth > 0 && view.displayHeight > 0 && w >= 1 && h >= 1) {
            view.sx = w / float(view.displayWidth);
            view.sy = h / float(view.displayHeight);
            stageMouse(app, view);
            stageKeys(app, view);  // on the picture's button, the last item stageMouse made
            drawStageBoxes(app, view);
        }
    }
    drawStageOverlays(app, min, stageMax);

    float y = stageMax.y;
    if (bar) {
        drawPlayerBar(app, ImVec2(min.x, y + pt(14)), width);
        y += pt(14) + pt(40);
    }
    if (note > 0) drawNoteBox(app, ImVec2(min.x, y + pt(14)), width);
}
