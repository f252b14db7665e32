// ui/stage: the picture with every face that will be hidden already hidden,
// as the frame slot last delivered it (the photo, or a video's frame).
#include "ui/stage.h"

#include <algorithm>
#include <cmath>

#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"

void drawStage(App& app, ImVec2 min, ImVec2 max) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float width = max.x - min.x, height = max.y - min.y;
    if (width < 1 || height < 1) return;
    dl->AddRectFilled(min, max, Stage, pt(14));

    if (!app.previewTexture || app.previewTextureWidth < 1 || app.previewTextureHeight < 1) {
        const char* text = app.previewFailed.load() ? kPreviewCantBeShown : kLoadingPreview;
        ImVec2 ts = textSize(regularFont, pt(15), text);
        drawText(regularFont, pt(15),
                 ImVec2(std::floor(min.x + (width - ts.x) / 2), std::floor(min.y + (height - ts.y) / 2)), StageText,
                 text);
        return;
    }
    const float k = std::min(width / float(app.previewTextureWidth), height / float(app.previewTextureHeight));
    const float w = std::round(k * float(app.previewTextureWidth)), h = std::round(k * float(app.previewTextureHeight));
    const ImVec2 at(std::floor(min.x + (width - w) / 2), std::floor(min.y + (height - h) / 2));
    // Rounded only where the picture comes close to the stage's own corners.
    const float margin = std::min(at.x - min.x, at.y - min.y);
    drawPicture(ImTextureID(intptr_t(app.previewTexture)), at, ImVec2(at.x + w, at.y + h),
                std::max(0.0f, pt(14) - margin));
}
