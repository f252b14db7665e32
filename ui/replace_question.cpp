// ui/replace_question: asked before a copy replaces a file that is already
// there under the chosen name (the system's save dialog asks this itself, so
// only typed names and names the extension changed come here). Enter replaces,
// Escape keeps the file (app/keys).
#include "ui/replace_question.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/save_copy.h"
#include "base/file_name.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"

void drawReplaceQuestion(App& app) {
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(app.viewportX, app.viewportY),
        ImVec2(app.viewportX + app.viewportWidth, app.viewportY + app.viewportHeight), IM_COL32(20, 24, 31, 90));
    const float W = std::min(app.viewportWidth - pt(48), pt(520));
    const float inner = W - pt(56);
    const std::string question = fileNameOf(app.replacePath) + kAlreadyExists;
    const float textH = wrappedText(false, 0, 0, inner, question.c_str(), 16, Ink, false);
    const float H = pt(28) + textH + pt(24) + pt(40) + pt(28);
    const ImVec2 at = placeBlock(app, W, H);
    drawCard(at, ImVec2(at.x + W, at.y + H));
    const float x = at.x + pt(28);
    float y = at.y + pt(28);
    wrappedText(true, x, y, inner, question.c_str(), 16, Ink, false);
    y += textH + pt(24);

    const float replaceW = std::floor(pillWidth("Replace", 110)), cancelW = std::floor(pillWidth("Cancel##replace", 110));
    const float replaceX = std::floor(x + inner - replaceW);
    // Left to right, the order Tab takes them in.
    const bool cancel =
        pillButton("Cancel##replace", ImVec2(replaceX - pt(12) - cancelW, std::floor(y)), cancelW, PillSecondary, 40);
    const bool replace = pillButton("Replace", ImVec2(replaceX, std::floor(y)), replaceW, PillPrimary, 40);
    if (cancel) answerReplace(app, ReplaceAnswer::Keep);
    else if (replace) answerReplace(app, ReplaceAnswer::Replace);
}
