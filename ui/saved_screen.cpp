// ui/saved_screen: the card after a copy was written: where it went, a way to
// see it in the file manager, and the way on (another file, or back to the
// same faces to save another copy; Escape, app/keys, does that too).
#include "ui/saved_screen.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/navigation.h"
#include "app/save_names.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"

void drawSaved(App& app) {
    const std::string& savePath = app.file.savePath;
    const float W = std::min(app.viewportWidth - pt(48), pt(540));
    const float inner = W - pt(72);
    // The folder on one line, the file name on the next.
    const size_t slash = savePath.rfind('/');
    const std::string shown =
        slash == std::string::npos ? savePath : savePath.substr(0, slash + 1) + '\n' + savePath.substr(slash + 1);
    const float textW = inner - pt(20);
    const float pathH = wrappedText(false, 0, 0, textW, shown.c_str(), 14, InkSoft, false);
    const float panelH = pathH + pt(20);
    const float H = pt(36) + pt(56) + pt(18) + lineHeight(26) + pt(14) + panelH + pt(26) + pt(40) + pt(16) +
                    lineHeight(14) + pt(36);
    const ImVec2 at = placeBlock(app, W, H);
    drawCard(at, ImVec2(at.x + W, at.y + H));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = at.x + W / 2, x = at.x + pt(36);

    const ImVec2 mark(cx, at.y + pt(36) + pt(28));
    dl->AddCircleFilled(mark, pt(28), GoodLight, 48);
    drawTick(mark, pt(30), Good, pt(3.2f));
    float y = at.y + pt(36) + pt(56) + pt(18);
    const float tw = textSize(semiBoldFont, pt(26), kSaved).x;
    drawText(semiBoldFont, pt(26), ImVec2(std::floor(cx - tw / 2), std::floor(y)), Ink, kSaved);
    y += lineHeight(26) + pt(14);

    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + inner, y + panelH), Fill, pt(8));
    wrappedText(true, x + pt(10), y + pt(10), textW, shown.c_str(), 14, InkSoft, false);
    y += panelH + pt(26);

    const float showW = pillWidth(kShowInFolder, 150), anotherW = pillWidth(kOpenAnother, 140);
    const float pairX = std::floor(cx - (showW + pt(12) + anotherW) / 2);
    const bool show = pillButton(kShowInFolder, ImVec2(pairX, std::floor(y)), showW, PillPrimary, 40);
    const bool another =
        pillButton(kOpenAnother, ImVec2(std::floor(pairX + showW + pt(12)), std::floor(y)), anotherW, PillSecondary, 40);
    y += pt(40) + pt(16);
    const float lw = textSize(regularFont, pt(14), kBackToFaces).x;
    const bool back = linkText(kBackToFaces, ImVec2(std::floor(cx - lw / 2), std::floor(y)), 14, Accent);

    if (show) SDL_OpenURL(folderUri(savePath).c_str());
    if (another) openAnother(app);
    else if (back) backToReview(app);
}
