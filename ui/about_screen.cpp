// ui/about_screen: who made the program, its links, and the credits for every
// component compiled into it, in a scrolling region that is left out when the
// window is too short to show a useful part of it.
#include "ui/about_screen.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "assets/embedded.h"
#include "base/sentences.h"
#include "ping/usage_ping.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"

// The host part of an address: "https://example.org/x" gives "example.org".
static std::string hostOf(const std::string& url) {
    // Without a scheme the host starts at the first character, so "example.org/x" also gives
    // "example.org".
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The chevron and "Back"; true when clicked.
static bool backLink(ImVec2 at) {
    ImVec2 ls = textSize(semiBoldFont, pt(15), "Back");
    ImGui::SetCursorScreenPos(ImVec2(at.x - pt(4), at.y - pt(4)));
    // The click area is wider and taller than the word and takes in the chevron. It is submitted
    // as an invisible item, and the visible parts are then painted over it.
    bool clicked = ImGui::InvisibleButton("##back", ImVec2(ls.x + pt(30), ls.y + pt(8)), ImGuiButtonFlags_EnableNav);
    // Asked right after the button, because the question concerns the last submitted item.
    bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImU32 colour = hovered ? AccentHover : Accent;
    float x = at.x + pt(2), ym = at.y + ls.y / 2;
    ImVec2 chevron[] = {{x + pt(5), ym - pt(5)}, {x, ym}, {x + pt(5), ym + pt(5)}};
    ImGui::GetWindowDrawList()->AddPolyline(chevron, 3, colour, ImDrawFlags_None, pt(2));
    drawText(semiBoldFont, pt(15), ImVec2(std::floor(at.x + pt(16)), std::floor(at.y)), colour, "Back");
    focusRing(pt(6));
    return clicked;
}

// A missing host takes precedence over doNotTrack, so the sentence that names a host is only built
// when there is one to name.
std::string usageNote(const std::string& host, bool doNotTrack) {
    if (host.empty()) return kUsageNoteNoHost;
    if (doNotTrack) return kUsageNoteDoNotTrack;
    // The text is split by hand around its placeholder instead of going through printf, so other
    // percent signs stay as they are. kUsageNoteFormat must contain "%s".
    std::string_view format = kUsageNoteFormat;
    size_t at = format.find("%s");
    return std::string(format.substr(0, at)) + host + std::string(format.substr(at + 2));
}

// The tooltip of the last item: the usage note, wrapped in a white panel.
static void usageTooltip() {
    std::string note = usageNote(usageHost(), doNotTrack());
    // A short note shrinks the panel to its own width. Rounding up keeps a note that just fits
    // from wrapping over a fraction of a pixel.
    float width = std::min(pt(340), std::ceil(textSize(regularFont, pt(14), note.c_str()).x));
    // Both styles must be set before BeginTooltip, since a window takes its padding and border
    // when it begins. They are popped below whether or not it opened.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(14), pt(10)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, pt(1));
    if (ImGui::BeginTooltip()) {
        ImVec2 at = ImGui::GetCursorScreenPos();
        float height = wrappedText(true, at.x, at.y, width, note.c_str(), 14, InkSoft, false);
        // The text is drawn at explicit coordinates, so this item gives the tooltip the size it
        // has to fit.
        ImGui::Dummy(ImVec2(width, height));
        ImGui::EndTooltip();
    }
    ImGui::PopStyleVar(2);
}

// The credits are long (every licence text in full), so they are broken into
// rows once per width and only the rows in view are drawn each frame.
static void drawCredits(App& app, ImVec2 at, float width, float height) {
    EmbeddedFile credits = embeddedCredits();
    const char* text = reinterpret_cast<const char*>(credits.data);
    ImGui::SetCursorScreenPos(at);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(Fill));
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(Line));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(14), pt(12)));
    if (ImGui::BeginChild("credits", ImVec2(width, height),
                          ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding)) {
        float sizePx = pt(14), advance = lineHeight(14);
        float wrapWidth = ImGui::GetContentRegionAvail().x;
        // The scale is compared as well as the width, since a new scale changes the glyph sizes
        // and so the line breaks even where the width stays the same.
        if (wrapWidth != app.creditsRowsWidth || uiScale != app.creditsRowsScale) {
            app.creditsRows.clear();
            forEachWrappedRow(regularFont, sizePx, text, text + credits.size, wrapWidth,
                              [&](const char* b, const char* e) {
                                  // Each row is a pair of offsets from the start of the text, not
                                  // a copy of its characters.
                                  app.creditsRows.emplace_back(uint32_t(b - text), uint32_t(e - text));
                              });
            app.creditsRowsWidth = wrapWidth;
            app.creditsRowsScale = uiScale;
        }
        // This position already includes the scrolling, so a row is placed by its index in the
        // whole list.
        ImVec2 origin = ImGui::GetCursorScreenPos();
        float scroll = ImGui::GetScrollY();
        size_t first = size_t(std::max(0.0f, scroll / advance));
        // The extra 2 covers rows cut off at the lower edge: with scroll 30, height 100 and rows
        // of 20, first is 1 and last is 6 + 2 = 8, limited to the number of rows.
        size_t last = std::min(app.creditsRows.size(), size_t((scroll + height) / advance) + 2);
        for (size_t i = first; i < last; ++i) {
            auto [b, e] = app.creditsRows[i];
            // Blank rows draw nothing but keep their height, because positions come from i.
            if (e > b)
                drawText(regularFont, sizePx, ImVec2(origin.x, origin.y + std::floor(i * advance)), InkSoft,
                         text + b, text + e);
        }
        // Reserves the height of all rows, drawn or not, so that the scrollbar covers the full
        // text.
        ImGui::Dummy(ImVec2(wrapWidth, app.creditsRows.size() * advance));
    }
    // Outside the if, because ImGui wants EndChild whatever BeginChild returned.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

void drawAbout(App& app) {
    // At scale 1 a viewport 1000 wide gives a card of 700 with 150 free on each side; one 600 wide
    // gives 552, leaving margins of 24.
    float W = std::min(app.viewportWidth - pt(48), pt(700));
    ImVec2 min(std::floor(app.viewportX + (app.viewportWidth - W) / 2), app.viewportY + pt(24));
    ImVec2 max(min.x + W, app.viewportY + app.viewportHeight - pt(24));
    drawCard(min, max);
    float x = min.x + pt(32), inner = W - pt(64), bottom = max.y - pt(32);
    float y = min.y + pt(32);

    bool back = backLink(ImVec2(x, y));
    y += lineHeight(15) + pt(20);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Only the picture depends on the texture. Its space is kept either way, so the name and the
    // rows below don't move.
    if (app.logoTexture)
        dl->AddImage(ImTextureID(intptr_t(app.logoTexture)), ImVec2(x, y), ImVec2(x + pt(52), y + pt(52)));
    float nx = x + pt(52) + pt(18);
    float nameH = lineHeight(24) + lineHeight(14);
    float ny = std::floor(y + (pt(52) - nameH) / 2);
    drawText(semiBoldFont, pt(24), ImVec2(nx, ny), Ink, "Obscurio");
    char build[32];
    std::snprintf(build, sizeof build, "Build %d", OBSCURIO_BUILD_NUMBER);
    drawText(regularFont, pt(14), ImVec2(nx, std::floor(ny + lineHeight(24))), InkSoft, build);
    y += pt(52) + pt(16);

    y += wrappedText(true, x, y, inner, kAboutBlurb, 15, InkSoft, false);
    y += pt(10);

    if (linkText("Privacy policy", ImVec2(x, y), 15, Accent)) SDL_OpenURL(OBSCURIO_PRIVACY);
    // Has to follow the privacy link directly, before the website link becomes the last item.
    if (ImGui::IsItemHovered()) usageTooltip();
    float lx = x + textSize(regularFont, pt(15), "Privacy policy").x + pt(24);
    std::string host = hostOf(OBSCURIO_WEBSITE);
    if (linkText(host.c_str(), ImVec2(lx, y), 15, Accent)) SDL_OpenURL(OBSCURIO_WEBSITE);
    y += lineHeight(15) + pt(20);

    drawText(semiBoldFont, pt(16), ImVec2(x, std::floor(y)), Ink, "Credits");
    y += lineHeight(16) + pt(8);

    // The credits get whatever height is left above the card's bottom padding, which is why they
    // come last.
    float creditsH = bottom - y;
    if (creditsH > pt(60)) drawCredits(app, ImVec2(x, std::floor(y)), inner, std::floor(creditsH));

    // Applied after everything is drawn, so the frame with the click is still complete.
    if (back) app.showAbout = false;
}
