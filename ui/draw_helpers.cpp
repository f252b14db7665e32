// ui/draw_helpers: cards, pill buttons, links, wrapped and shortened text and
// the small drawn marks. Every call names its font and pixel size.
#include "ui/draw_helpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ui/look.h"

// Draws the shared controls straight into the current window's draw list, with an invisible ImGui
// button underneath wherever something can be clicked. Text goes through drawText, which also
// copies it to shownTexts when that is set. Sizes given in points are turned into pixels with pt,
// and measuring uses the same fonts and sizes as drawing, so layouts agree. focusRing,
// keyboardFocused and handCursorIfHovered ask about the last ImGui item, so they must be called
// before another item is submitted.
std::vector<ShownText>* shownTexts = nullptr;

// A font that is null is replaced by ImGui's current one, so text can still be measured and drawn.
static ImFont* orDefault(ImFont* font) { return font ? font : ImGui::GetFont(); }

static ImVec2 floorVec(ImVec2 v) { return ImVec2(std::floor(v.x), std::floor(v.y)); }

void drawText(ImFont* font, float sizePx, ImVec2 pos, ImU32 colour, const char* begin,
              const char* end) {
    if (!end) end = begin + std::strlen(begin);
    ImGui::GetWindowDrawList()->AddText(orDefault(font), sizePx, pos, colour, begin, end);
    // The text is copied because the caller's buffer may be a temporary. It counts as semi-bold
    // only if that font is set and differs from the regular one.
    if (shownTexts)
        shownTexts->push_back(
            {std::string(begin, end), pos, sizePx, colour, font && font == semiBoldFont && font != regularFont});
}

// FLT_MAX as the width limit means no wrapping; x is the widest line and y the full height.
ImVec2 textSize(ImFont* font, float sizePx, const char* begin, const char* end) {
    return orDefault(font)->CalcTextSizeA(sizePx, FLT_MAX, 0.0f, begin, end);
}

// A label shows the text before "##"; the rest only tells ImGui ids apart.
static const char* labelEnd(const char* label) {
    // "Back##2" shows "Back", while ImGui hashes the whole string for the id.
    const char* hashes = std::strstr(label, "##");
    return hashes ? hashes : label + std::strlen(label);
}

void handCursorIfHovered() {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

bool keyboardFocused() { return ImGui::GetIO().NavVisible && ImGui::IsItemFocused(); }

void focusRing(float rounding) {
    if (!keyboardFocused()) return;
    // The corner radius grows by the same gap as the box, so the ring runs parallel to the
    // control: with a radius of 9 points it is drawn at 12.
    const float gap = pt(3);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - gap, min.y - gap), ImVec2(max.x + gap, max.y + gap), Accent,
                                            rounding + gap, 0, pt(2));
}

void drawCard(ImVec2 min, ImVec2 max) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Painted from back to front: a wide faint shadow, a narrower one, the white panel and last
    // its border. Both shadows reach below the panel, by 4 points and 1 point.
    dl->AddRectFilled(ImVec2(min.x, min.y + pt(2)), ImVec2(max.x, max.y + pt(4)),
                      IM_COL32(16, 24, 40, 8), pt(16));
    dl->AddRectFilled(ImVec2(min.x, min.y + pt(1)), ImVec2(max.x, max.y + pt(1)),
                      IM_COL32(16, 24, 40, 10), pt(14));
    dl->AddRectFilled(min, max, White, pt(14));
    dl->AddRect(min, max, Line, pt(14), 0, pt(1));
}

float pillWidth(const char* label, float minPt) {
    const char* end = labelEnd(label);
    // At one pixel per point, a label 60 pixels wide gives 100, which a minimum of 140 raises to
    // 140.
    return std::max(textSize(semiBoldFont, pt(15), label, end).x + pt(40), pt(minPt));
}

bool pillButton(const char* label, ImVec2 pos, float width, PillStyle style, float heightPt) {
    // ImGui does not accept an invisible button of zero size, so each side is at least one pixel.
    ImVec2 size(std::max(width, 1.0f), std::max(pt(heightPt), 1.0f));
    ImGui::SetCursorScreenPos(pos);
    // A disabled button is left out of the keyboard's way too.
    bool clicked = ImGui::InvisibleButton(label, size, style == PillDisabled ? 0 : ImGuiButtonFlags_EnableNav);
    bool hovered = ImGui::IsItemHovered();
    bool held = ImGui::IsItemActive();

    ImU32 fill, border, text;
    switch (style) {
    case PillPrimary:
        fill = held ? AccentPressed : hovered ? AccentHover : Accent;
        border = fill;
        text = White;
        break;
    case PillSecondary:
        fill = held ? IM_COL32(232, 235, 239, 255) : hovered ? IM_COL32(244, 246, 248, 255) : White;
        border = hovered ? LineHover : ButtonLine;
        text = Ink;
        break;
    // The invisible button still reports the mouse when disabled, so the click and the hover are
    // cleared here; that also keeps the hand cursor away.
    default:
        fill = Fill;
        border = Line;
        text = InkMuted;
        clicked = false;
        hovered = false;
        break;
    }
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 max(pos.x + size.x, pos.y + size.y);
    dl->AddRectFilled(pos, max, fill, pt(9));
    dl->AddRect(pos, max, border, pt(9), 0, pt(1));
    const char* end = labelEnd(label);
    ImVec2 ts = textSize(semiBoldFont, pt(15), label, end);
    // Rounded down to whole pixels so that the glyphs stay sharp.
    ImVec2 at = floorVec(ImVec2(pos.x + (size.x - ts.x) / 2, pos.y + (size.y - ts.y) / 2));
    drawText(semiBoldFont, pt(15), at, text, label, end);
    focusRing(pt(9));
    return clicked;
}

bool linkText(const char* label, ImVec2 pos, float sizePt, ImU32 colour) {
    // The whole label is measured and drawn here, with no cut at "##", and it is the ImGui id as
    // well. Links with the same text in one window need different ids pushed around them.
    ImVec2 ts = textSize(regularFont, pt(sizePt), label);
    ImGui::SetCursorScreenPos(pos);
    bool clicked = ImGui::InvisibleButton(label, ImVec2(std::max(ts.x, 1.0f), std::max(ts.y, 1.0f)),
                                          ImGuiButtonFlags_EnableNav);
    bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        colour = AccentHover;
    }
    ImVec2 at = floorVec(pos);
    drawText(regularFont, pt(sizePt), at, colour, label);
    if (hovered) {
        float y = at.y + ts.y - pt(1);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, y), ImVec2(at.x + ts.x, y), AccentHover, pt(1));
    }
    focusRing(pt(3));
    return clicked;
}

float wrappedText(bool draw, float x, float y, float width, const char* text, float sizePt,
                  ImU32 colour, bool centred) {
    ImFont* font = orDefault(regularFont);
    float sizePx = pt(sizePt);
    float advance = lineHeight(sizePt);
    float height = 0;
    // Measuring and drawing take the same path, so a height measured first matches the later
    // drawing if width and size are the same. An empty row draws nothing but still adds its
    // height: "a\n\nb" takes three line heights.
    forEachWrappedRow(font, sizePx, text, text + std::strlen(text), width, [&](const char* b, const char* e) {
        if (draw && e > b) {
            float rx = x;
            if (centred) rx += (width - textSize(font, sizePx, b, e).x) / 2;
            drawText(font, sizePx, floorVec(ImVec2(rx, y + height)), colour, b, e);
        }
        height += advance;
    });
    return height;
}

std::string fitText(const std::string& text, float sizePt, float maxWidth, bool semiBold) {
    ImFont* font = semiBold ? semiBoldFont : regularFont;
    float sizePx = pt(sizePt);
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (textSize(font, sizePx, begin, end).x <= maxWidth) return text;
    static const char kEllipsis[] = "\xE2\x80\xA6";
    // The ellipsis is measured once, and its width is added to each shortened prefix tried below.
    float ellipsis = textSize(font, sizePx, kEllipsis).x;
    // Shorten from the end one whole character at a time.
    const char* cut = end;
    while (cut > begin) {
        // UTF-8 continuation bytes have the form 10xxxxxx. Stepping back over them to the lead
        // byte removes a character such as "é", which is two bytes, in one go and never splits it.
        --cut;
        while (cut > begin && (uint8_t(*cut) & 0xC0) == 0x80) --cut;
        if (textSize(font, sizePx, begin, cut).x + ellipsis <= maxWidth)
            return std::string(begin, cut) + kEllipsis;
    }
    // Reached when even the ellipsis alone is wider than maxWidth; it is returned all the same.
    return kEllipsis;
}

void drawOpenIcon(ImVec2 c, float size) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The shape is laid out in fractions of half the size, with y growing downwards. For a size of
    // 40, h is 20 and the strokes are 3.2 pixels thick.
    float h = size / 2, t = 0.08f * size;
    dl->AddLine(ImVec2(c.x, c.y + 0.35f * h), ImVec2(c.x, c.y - 0.75f * h), Accent, t);
    ImVec2 head[] = {{c.x - 0.42f * h, c.y - 0.33f * h}, {c.x, c.y - 0.75f * h}, {c.x + 0.42f * h, c.y - 0.33f * h}};
    dl->AddPolyline(head, 3, Accent, ImDrawFlags_None, t);
    ImVec2 tray[] = {{c.x - 0.8f * h, c.y + 0.2f * h}, {c.x - 0.8f * h, c.y + 0.75f * h},
                     {c.x + 0.8f * h, c.y + 0.75f * h}, {c.x + 0.8f * h, c.y + 0.2f * h}};
    dl->AddPolyline(tray, 4, Accent, ImDrawFlags_None, t);
}

void drawTick(ImVec2 c, float s, ImU32 colour, float thickness) {
    ImVec2 p[] = {{c.x - 0.32f * s, c.y + 0.02f * s}, {c.x - 0.08f * s, c.y + 0.26f * s}, {c.x + 0.34f * s, c.y - 0.22f * s}};
    ImGui::GetWindowDrawList()->AddPolyline(p, 3, colour, ImDrawFlags_None, thickness);
}

void tooltip(const char* text) {
    // Both style values must be pushed before the tooltip window begins to affect it, and are
    // popped whether or not it opened.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(10), pt(7)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, pt(8));
    if (ImGui::BeginTooltip()) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        float width = 0;
        // With no width limit, rows break only at line feeds, so this pass finds the widest line.
        forEachWrappedRow(orDefault(regularFont), pt(14), text, text + std::strlen(text), FLT_MAX,
                          [&](const char* b, const char* e) { width = std::max(width, textSize(regularFont, pt(14), b, e).x); });
        // The extra pixel keeps rounding from wrapping the widest line.
        const float height = wrappedText(true, at.x, at.y, std::ceil(width) + 1, text, 14, Ink, false);
        // Text added to the draw list takes no layout space, so this item gives the tooltip its
        // size.
        ImGui::Dummy(ImVec2(std::ceil(width), height));
        ImGui::EndTooltip();
    }
    ImGui::PopStyleVar(2);
}

static constexpr float kPi = 3.14159265f;

// Cut points from a to b: the rounded bands at both ends, pieces of at most
// 256 pixels between them.
static std::vector<float> cutPoints(float a, float b, float r) {
    std::vector<float> cuts{a};
    const float s = a + r, e = b - r;
    if (r > 0) cuts.push_back(s);
    // From 0 to 600 with r = 10, the middle runs from 10 to 590. 580 / 256 rounds up to 3 pieces,
    // and the cuts are 0, 10, 203, 397, 590 and 600.
    const int pieces = std::max(1, int(std::ceil((e - s) / 256)));
    for (int k = 1; k < pieces; ++k) cuts.push_back(std::round(s + (e - s) * k / pieces));
    // When the two bands meet, as from 0 to 20 with r = 10, s and e are the same point and it is
    // added only once.
    if (r > 0 && e > s) cuts.push_back(e);
    cuts.push_back(b);
    return cuts;
}

void drawPicture(ImTextureID texture, ImVec2 min, ImVec2 max, float rounding) {
    const float w = max.x - min.x, h = max.y - min.y;
    if (w <= 0 || h <= 0) return;
    // At most half the shorter side, so that opposite corner bands cannot overlap.
    const float r = std::clamp(rounding, 0.0f, std::floor(std::min(w, h) / 2));
    auto uv = [&](ImVec2 p) { return ImVec2((p.x - min.x) / w, (p.y - min.y) / h); };
    const std::vector<float> xs = cutPoints(min.x, max.x, r), ys = cutPoints(min.y, max.y, r);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushTexture(texture);
    // White with zero alpha: the outer edge of the fringe fades out without darkening.
    const ImU32 clear = White & ~IM_COL32_A_MASK;
    const int segments = std::max(4, int(r / 2));
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const ImVec2 a(xs[i], ys[j]), c(xs[i + 1], ys[j + 1]);
            if (c.x <= a.x || c.y <= a.y) continue;
            // n cut points make n - 1 cells, so the last cell is the one with i + 2 == n.
            const bool left = i == 0, right = i + 2 == xs.size(), top = j == 0, bottom = j + 2 == ys.size();
            if (r <= 0 || !((left || right) && (top || bottom))) {
                dl->PrimReserve(6, 4);
                dl->PrimRectUV(a, c, uv(a), uv(c), White);
                continue;
            }
            // A rounded corner: a fan about the arc's centre, with a one-pixel
            // fringe fading outwards so the arc is smooth.
            const ImVec2 centre(left ? c.x : a.x, top ? c.y : a.y);
            // Angles run clockwise on the screen because y grows downwards. Each corner covers a
            // quarter turn from here: the top left from pi to 3/2 pi, the bottom right from 0 to
            // pi / 2.
            const float start = left ? (top ? kPi : kPi / 2) : (top ? -kPi / 2 : 0);
            // The reserved counts must equal what is written below. With 4 segments that is 4 * 9
            // = 36 indices and 1 + 2 * 5 = 11 vertices.
            dl->PrimReserve(segments * 3 + segments * 6, 1 + 2 * (segments + 1));
            // Read after PrimReserve, which may restart the vertex numbering, and before the first
            // PrimWriteVtx, which advances it.
            const ImDrawIdx base = ImDrawIdx(dl->_VtxCurrentIdx);
            dl->PrimWriteVtx(centre, uv(centre), White);
            for (int k = 0; k <= segments; ++k) {
                const float angle = start + kPi / 2 * float(k) / float(segments);
                const ImVec2 n(std::cos(angle), std::sin(angle));
                const ImVec2 p(centre.x + n.x * r, centre.y + n.y * r), q(p.x + n.x, p.y + n.y);
                dl->PrimWriteVtx(p, uv(p), White);
                // The outer point is one pixel beyond the arc but keeps the arc point's texture
                // position, so the fringe repeats the edge colour.
                dl->PrimWriteVtx(q, uv(p), clear);
            }
            // Vertices after the centre come in pairs, arc point then outer point, so the next
            // pair is two further on. Each segment writes one triangle of the fan and two for its
            // piece of the fringe.
            for (int k = 0; k < segments; ++k) {
                const ImDrawIdx p0 = ImDrawIdx(base + 1 + 2 * k), q0 = ImDrawIdx(p0 + 1), p1 = ImDrawIdx(p0 + 2),
                                q1 = ImDrawIdx(p0 + 3);
                dl->PrimWriteIdx(base);
                dl->PrimWriteIdx(p0);
                dl->PrimWriteIdx(p1);
                dl->PrimWriteIdx(p0);
                dl->PrimWriteIdx(q0);
                dl->PrimWriteIdx(q1);
                dl->PrimWriteIdx(p0);
                dl->PrimWriteIdx(q1);
                dl->PrimWriteIdx(p1);
            }
        }
    }
    dl->PopTexture();
}
