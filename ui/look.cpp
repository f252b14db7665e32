// ui/look: style values, colours and fonts. The fonts are compiled into the
// program and handed to the atlas without ownership, so it never frees them.
#include "ui/look.h"

#include "assets/embedded.h"

float uiScale = 1.0f;
ImFont* regularFont = nullptr;
ImFont* semiBoldFont = nullptr;

static ImVec4 colour(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

void applyLook(float scale) {
    uiScale = scale;
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    ImGui::StyleColorsLight(&style);

    style.FontSizeBase = 16;
    style.DisabledAlpha = 1.0f;  // the screens draw their own disabled look
    style.WindowPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.ChildRounding = 10;
    style.ChildBorderSize = 1;
    style.PopupRounding = 8;
    style.FramePadding = ImVec2(12, 9);
    style.FrameRounding = 9;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(10, 10);
    style.ScrollbarSize = 10;
    style.ScrollbarRounding = 10;

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = colour(Ink);
    c[ImGuiCol_TextDisabled] = colour(InkMuted);
    c[ImGuiCol_WindowBg] = colour(Backdrop);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = colour(White);
    c[ImGuiCol_Border] = colour(Line);
    c[ImGuiCol_FrameBg] = colour(White);
    c[ImGuiCol_FrameBgHovered] = colour(White);
    c[ImGuiCol_FrameBgActive] = colour(White);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = colour(IM_COL32(204, 208, 215, 255));
    c[ImGuiCol_ScrollbarGrabHovered] = colour(IM_COL32(178, 184, 193, 255));
    c[ImGuiCol_ScrollbarGrabActive] = colour(IM_COL32(150, 157, 167, 255));
    c[ImGuiCol_TextLink] = colour(Accent);
    c[ImGuiCol_TextSelectedBg] = colour(IM_COL32(47, 111, 235, 60));
    // The program's controls draw their own focus ring (focusRing), shaped
    // like the control; ImGui's square one would sit beside it.
    c[ImGuiCol_NavCursor] = ImVec4(0, 0, 0, 0);

    style.ScaleAllSizes(scale);
    style.FontScaleDpi = scale;
}

static ImFont* addFont(EmbeddedFile file, float sizePx) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(file.data),
                                                       int(file.size), sizePx, &config);
}

ImFont* addRegularFont() {
    regularFont = addFont(embeddedFontRegular(), 17.0f);
    semiBoldFont = regularFont;
    return regularFont;
}

void addSemiBoldFont() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    regularFont = atlas->Fonts.Size > 0 ? atlas->Fonts[0] : nullptr;
    ImFont* semiBold = addFont(embeddedFontSemiBold(), 16.0f);
    semiBoldFont = semiBold ? semiBold : regularFont;
}
