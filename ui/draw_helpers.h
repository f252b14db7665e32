#pragma once
// ui/draw_helpers: the shapes every screen is made of, drawn into the current
// window's draw list. Positions are window pixels; sizes are pixels unless a
// parameter says points. Interface thread only.
#include <imgui.h>

#include <string>
#include <vector>

// One text the helpers drew this frame. Tests point `shownTexts` at a vector to
// see what the screen says and where; the program leaves it null.
struct ShownText {
    std::string text;
    ImVec2 pos;       // top left, pixels
    float sizePx;
    ImU32 colour;
    bool semiBold;
};
extern std::vector<ShownText>* shownTexts;

enum PillStyle { PillPrimary = 0, PillSecondary = 1, PillDisabled = 2 };

// Text in a named font at a pixel size.
void drawText(ImFont* font, float sizePx, ImVec2 pos, ImU32 colour, const char* begin,
              const char* end = nullptr);
ImVec2 textSize(ImFont* font, float sizePx, const char* begin, const char* end = nullptr);

// A white rounded panel with a soft shadow.
void drawCard(ImVec2 min, ImVec2 max);

// A rounded button; `width` in pixels, `heightPt` in points. The label is the
// text before "##". Returns true when clicked (never for PillDisabled).
bool pillButton(const char* label, ImVec2 pos, float width, PillStyle style, float heightPt);
// The width a pill button gets: its label plus 40 points, at least `minPt` points.
float pillWidth(const char* label, float minPt);

// A clickable text in the regular font at `sizePt` points; underlined when hovered.
bool linkText(const char* label, ImVec2 pos, float sizePt, ImU32 colour);

// Calls row(begin, end) for each row of [text, end) broken at line feeds and
// word-wrapped at `width` pixels; an empty line is one empty row. Spaces that
// end a row are left out and spaces that would start the next are skipped.
template <class Row>
void forEachWrappedRow(ImFont* font, float sizePx, const char* text, const char* end, float width, Row&& row) {
    for (const char* line = text;;) {
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        if (line == lineEnd) row(line, line);
        for (const char* s = line; s < lineEnd;) {
            const char* wrap = font->CalcWordWrapPosition(sizePx, s, lineEnd, width);
            if (wrap <= s) {  // always make progress: at least one whole character
                wrap = s + 1;
                while (wrap < lineEnd && (static_cast<unsigned char>(*wrap) & 0xC0) == 0x80) ++wrap;
            }
            const char* rowEnd = wrap;
            while (rowEnd > s && (rowEnd[-1] == ' ' || rowEnd[-1] == '\t')) --rowEnd;
            row(s, rowEnd);
            s = wrap;
            while (s < lineEnd && (*s == ' ' || *s == '\t')) ++s;
        }
        if (lineEnd == end) break;
        line = lineEnd + 1;
    }
}

// Word-wrapped text at `sizePt` points in the regular font; returns the height
// used. With draw false the text is only measured.
float wrappedText(bool draw, float x, float y, float width, const char* text, float sizePt,
                  ImU32 colour, bool centred);

// `text` if it fits in `maxWidth` pixels at `sizePt`, else the longest prefix
// (whole UTF-8 characters) that fits followed by "…", or "…" alone.
std::string fitText(const std::string& text, float sizePt, float maxWidth, bool semiBold);

// The drop zone's mark: an arrow into an open tray, in Accent.
void drawOpenIcon(ImVec2 centre, float size);
// A tick of size `size` around `centre`.
void drawTick(ImVec2 centre, float size, ImU32 colour, float thickness);
// A picture from a texture filling [min, max), its corners rounded by
// `rounding` pixels. Drawn as a mesh of pieces at most 256 pixels across, so
// that SDL's software renderer, whose fixed-point triangles overflow on a large
// textured triangle, still draws all of it.
void drawPicture(ImTextureID texture, ImVec2 min, ImVec2 max, float rounding);

// The last item has the keyboard and the user is moving by keys: its focus
// ring shows and its tooltip too. A mouse click hides the ring again.
bool keyboardFocused();
// Draws the focus ring, in Accent, just outside the last item when it has the
// keyboard; `rounding` is the control's own corner radius in pixels. Called
// after the control is drawn, so that the control does not cover it.
void focusRing(float rounding);

// A tooltip at the mouse (beside the focused control when moving by keys): white, rounded, the text at 14 points, line feeds kept.
void tooltip(const char* text);
// Sets the hand cursor when the last item is hovered.
void handCursorIfHovered();
