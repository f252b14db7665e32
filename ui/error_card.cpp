// ui/error_card: the card that tells the user why something failed, drawn over
// whatever screen is current. "Back" (or Escape, app/keys) returns to the
// screen the error named.
#include "ui/error_card.h"

#include <algorithm>
#include <cmath>

#include "app/navigation.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"

// Draws the error card from app.errorTitle and app.errorDetail. The wrapped detail is measured
// first, because the card's height and so its place depend on it; then the same text is drawn at
// the same width. A click on the button ends in dismissError.
void drawErrorCard(App& app) {
    float W = std::min(app.viewportWidth - pt(48), pt(500));
    float inner = W - pt(72);
    float detailH = wrappedText(false, 0, 0, inner, app.errorDetail.c_str(), 16, InkSoft, true);
    // These parts follow the drawing order below and must change with it: the fixed ones come to
    // 220 points, and the title line and the detail are added.
    float H = pt(36) + pt(56) + pt(18) + lineHeight(24) + pt(6) + detailH + pt(4) + pt(24) + pt(40) + pt(36);
    ImVec2 at = placeBlock(app, W, H);
    drawCard(at, ImVec2(at.x + W, at.y + H));

    ImDrawList* dl = ImGui::GetWindowDrawList();
    float cx = at.x + W / 2;
    ImVec2 c(cx, at.y + pt(36) + pt(28));
    dl->AddCircleFilled(c, pt(28), BadLight, 48);
    float S = pt(30);
    dl->AddLine(ImVec2(c.x, c.y - 0.3f * S), ImVec2(c.x, c.y + 0.08f * S), Bad, 0.12f * S);
    dl->AddCircleFilled(ImVec2(c.x, c.y + 0.3f * S), 0.075f * S, Bad, 16);

    float y = at.y + pt(36) + pt(56) + pt(18);
    // An empty title falls back to a general one.
    const char* title = app.errorTitle.empty() ? kUntitledErrorTitle : app.errorTitle.c_str();
    float tw = textSize(semiBoldFont, pt(24), title).x;
    drawText(semiBoldFont, pt(24), ImVec2(std::floor(cx - tw / 2), std::floor(y)), Ink, title);
    y += lineHeight(24) + pt(6);
    wrappedText(true, at.x + pt(36), y, inner, app.errorDetail.c_str(), 16, InkSoft, true);
    y += detailH + pt(4) + pt(24);

    float bw = pillWidth("Back", 140);
    if (pillButton("Back", ImVec2(std::floor(cx - bw / 2), y), bw, PillSecondary, 40)) dismissError(app);
}
