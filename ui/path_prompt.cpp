// ui/path_prompt: where a path is typed when the system has no file dialog
// (no portal and no zenity, as on a bare window manager). Enter or the button
// takes the text without its trailing spaces and line feeds; Cancel (or
// Escape, app/keys) closes it.
#include "ui/path_prompt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/open_path.h"
#include "app/save_all.h"
#include "app/save_copy.h"
#include "app/save_names.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"

static void dimViewport(const App& app) {
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(app.viewportX, app.viewportY),
        ImVec2(app.viewportX + app.viewportWidth, app.viewportY + app.viewportHeight), IM_COL32(20, 24, 31, 90));
}

// Enter or the button: the text without trailing spaces and line feeds is
// opened or saved to; an empty one leaves the prompt as it is.
static void takeTypedPath(App& app) {
    std::string path(app.promptText.data());
    while (!path.empty() && (path.back() == ' ' || path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) {
        app.promptFocus = true;  // Enter let go of the field; give it back
        return;
    }
    path = expandTypedPath(path);
    const PromptMode mode = app.promptMode;
    app.promptMode = PromptMode::Closed;
    if (mode == PromptMode::Save) saveCopyAs(app, path, false);
    else if (mode == PromptMode::SaveAll) saveAllTo(app, path);
    else openPath(app, path);
}

void drawPathPrompt(App& app) {
    const bool saving = app.promptMode == PromptMode::Save;
    const bool all = app.promptMode == PromptMode::SaveAll;
    dimViewport(app);
    const float W = std::min(app.viewportWidth - pt(48), pt(560));
    const float inner = W - pt(56);
    const char* message = all ? kSaveAllPromptMessage : saving ? kSavePromptMessage : kOpenPromptMessage;
    const float messageH = wrappedText(false, 0, 0, inner, message, 15, InkSoft, false);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fieldH = ImGui::GetFontSize() + 2 * style.FramePadding.y;
    const float H = pt(28) + lineHeight(20) + pt(6) + messageH + pt(14) + fieldH + pt(22) + pt(40) + pt(28);
    const ImVec2 at = placeBlock(app, W, H);
    drawCard(at, ImVec2(at.x + W, at.y + H));
    const float x = at.x + pt(28);
    float y = at.y + pt(28);

    const char* title = all ? kSaveAllPromptTitle : saving ? kSavePromptTitle : kOpenPromptTitle;
    drawText(semiBoldFont, pt(20), ImVec2(std::floor(x), std::floor(y)), Ink, title);
    y += lineHeight(20) + pt(6);
    wrappedText(true, x, y, inner, message, 15, InkSoft, false);
    y += messageH + pt(14);

    ImGui::SetCursorScreenPos(ImVec2(std::floor(x), std::floor(y)));
    ImGui::SetNextItemWidth(std::floor(inner));
    if (app.promptFocus) {
        ImGui::SetKeyboardFocusHere();
        app.promptFocus = false;
    }
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(LineHover));
    const bool entered = ImGui::InputTextWithHint("##path", all ? kSaveAllPromptHint : saving ? kSavePromptHint : kOpenPromptHint,
                                                  app.promptText.data(), app.promptText.size(),
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::PopStyleColor();
    y += fieldH + pt(22);

    const char* accept = saving || all ? "Save" : "Open";
    const float acceptW = std::floor(pillWidth(accept, 110)), cancelW = std::floor(pillWidth("Cancel##prompt", 110));
    const float acceptX = std::floor(x + inner - acceptW);
    // Left to right, the order Tab takes them in.
    const bool cancel =
        pillButton("Cancel##prompt", ImVec2(acceptX - pt(12) - cancelW, std::floor(y)), cancelW, PillSecondary, 40);
    const bool clicked = pillButton(accept, ImVec2(acceptX, std::floor(y)), acceptW, PillPrimary, 40);

    if (cancel) app.promptMode = PromptMode::Closed;
    else if (entered || clicked) takeTypedPath(app);
}
