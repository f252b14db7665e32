// ui/set_list: the set's list and the card shown until its first file is
// ready (see set_list.h). Rows are drawn only where they show, so a set of
// hundreds of files costs a screenful of rows a frame.
#include "ui/set_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/set_review.h"
#include "base/file_name.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/text_format.h"

// Paints a set's files as a scrolling list and opens a file when its row is clicked; until there
// is one to show, a waiting card with a progress bar fills the space beside the list. drawSetList
// works out which rows are in view and has drawRow paint each, with its wording from setRowText.
// Rows share one fixed height, which is what lets the scroll offset alone tell which rows to draw.
// Progress is read from app.set.scanJob each frame, in thousandths, and clamped before use.
static const float kRowPt = 58;

// Takes the window's width in points but returns pixels: 300 points from a width of 1300 on, 250
// below that.
float setListWidth(float widthPoints) { return pt(widthPoints >= 1300 ? 300 : 250); }

static std::string facesText(int32_t faces) {
    // A count below zero reads as no faces too.
    if (faces <= 0) return kSetNoFaces;
    if (faces == 1) return kSetOneFace;
    char text[48];
    std::snprintf(text, sizeof text, kSetFaceCount, faces);
    return text;
}

// The index must be within the set's entries; it is not checked here. A state the switch does not
// list gives an empty text.
std::string setRowText(const App& app, int32_t index) {
    const SetEntry& row = app.set.entries[size_t(index)];
    switch (row.state) {
    case SetState::Waiting:
        return kSetWaiting;
    case SetState::Scanning: {
        char text[64];
        // Thousandths become whole percent, rounded down: 437 shows as 43, and 999 as 99, so 100
        // appears only at the full count.
        std::snprintf(text, sizeof text, kSetScanning, std::clamp(app.set.scanJob.jobProgress.load(), 0, 1000) / 10);
        return text;
    }
    case SetState::Ready:
        return std::string(kSetReady) + "  \u00B7  " + facesText(row.faces);
    case SetState::Saved:
        return std::string(kSaved) + "  \u00B7  " + facesText(row.faces);
    case SetState::Failed:
        // The entry's own sentence says more than the general one, which is used only when there
        // is none.
        return row.sentence.empty() ? std::string(kSetFailed) : row.sentence;
    case SetState::Skipped:
        return row.sentence.empty() ? std::string(kSetSkipped) : row.sentence;
    }
    return std::string();
}

// The small pill before the name: what the file is, in the state's colours.
static void drawStatePill(ImVec2 at, const char* label, ImU32 fill, ImU32 ink) {
    const ImVec2 ts = textSize(semiBoldFont, pt(11.5f), label);
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + ts.x + pt(14), at.y + pt(19)), fill, pt(10));
    drawText(semiBoldFont, pt(11.5f), ImVec2(std::floor(at.x + pt(7)), std::floor(at.y + (pt(19) - ts.y) / 2)), ink,
             label);
}

static void drawRow(App& app, int32_t index, ImVec2 at, float w) {
    const SetEntry& row = app.set.entries[size_t(index)];
    const bool shown = index == app.set.shown;
    // The row already on view is left out, so clicking it does not open the same file again.
    const bool openable = (row.state == SetState::Ready || row.state == SetState::Saved) && !shown;
    const float h = pt(kRowPt);
    // The rows share the label "##row"; the index keeps their ImGui ids apart.
    ImGui::PushID(index);
    ImGui::SetCursorScreenPos(at);
    // Rows that cannot be opened get a button too, so that the pointer and the keyboard can reach
    // them for the tooltip; the click is sorted out at the end.
    const bool clicked = ImGui::InvisibleButton("##row", ImVec2(w, h), ImGuiButtonFlags_EnableNav);
    const bool pointed = ImGui::IsItemHovered();
    const bool hovered = pointed && openable;
    if (openable) handCursorIfHovered();
    ImGui::PopID();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (shown) dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), IM_COL32(232, 240, 254, 255), pt(8));
    else if (hovered) dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), Fill, pt(8));

    const bool photo = isPhotoKind(row.kind);
    const char* kind = row.kind == FileKind::Video ? kSetKindVideo : photo ? kSetKindPhoto : "?";
    // `fill` and `ink` colour the pill, `line` the state text below the name. States not named
    // here keep these greys.
    ImU32 fill = Fill, ink = InkSoft, line = InkMuted;
    if (row.state == SetState::Failed) fill = BadLight, ink = Bad, line = Bad;
    else if (row.state == SetState::Saved) fill = GoodLight, ink = Good, line = Good;
    else if (row.state == SetState::Ready) line = InkSoft;
    const float x = at.x + pt(10), y = at.y + pt(9);
    drawStatePill(ImVec2(x, y), kind, fill, ink);
    // Repeats the pill's width from drawStatePill, the label plus 14 points, and adds a gap of 8.
    // If the pill's padding changes, this must follow.
    const float nameX = x + textSize(semiBoldFont, pt(11.5f), kind).x + pt(14) + pt(8);
    const std::string name = fitText(fileNameOf(row.path), 14, at.x + w - pt(10) - nameX, true);
    drawText(semiBoldFont, pt(14), ImVec2(std::floor(nameX), std::floor(y)), row.state == SetState::Skipped ? InkMuted : Ink,
             name.c_str());
    const std::string state = setRowText(app, index);
    const std::string fitted = fitText(state, 12.5f, w - pt(20), false);
    drawText(regularFont, pt(12.5f), ImVec2(std::floor(x), std::floor(y + lineHeight(14) + pt(3))), line,
             fitted.c_str());
    if (row.state == SetState::Scanning) {
        const float f = std::clamp(app.set.scanJob.jobProgress.load() / 1000.0f, 0.0f, 1.0f);
        const float by = std::floor(at.y + h - pt(6)), bw = w - pt(20);
        dl->AddRectFilled(ImVec2(x, by), ImVec2(x + bw, by + pt(3)), Track, pt(2));
        // Once the scan has started, the fill is at least as wide as the bar is high, 3 points.
        if (f > 0) dl->AddRectFilled(ImVec2(x, by), ImVec2(x + std::max(bw * f, pt(3)), by + pt(3)), Accent, pt(2));
    }
    // The row's button is still the last item: the ring shows when the keyboard is on it.
    focusRing(pt(8));
    // The two texts differ only when fitText had to shorten the state, so a row that shows its
    // whole text gets no tooltip.
    if ((pointed || keyboardFocused()) && state != fitted) tooltip(state.c_str());  // a failure's whole sentence
    // Comes after the last use of `row`, which refers into the set's entries.
    if (clicked && openable) showSetFile(app, index);
}

void drawSetList(App& app, ImVec2 min, ImVec2 max) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, White, pt(12));
    dl->AddRect(min, max, Line, pt(12));
    char count[48];
    std::snprintf(count, sizeof count, kSetFiles, int(app.set.entries.size()));
    drawText(semiBoldFont, pt(15), ImVec2(std::floor(min.x + pt(16)), std::floor(min.y + pt(14))), Ink, count);
    const float top = std::floor(min.y + pt(14) + lineHeight(15) + pt(8));

    ImGui::SetCursorScreenPos(ImVec2(min.x + pt(6), top));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // Flattened, as the faces grid is, so that Tab walks into the rows.
    ImGui::BeginChild("##setlist", ImVec2(max.x - min.x - pt(12), max.y - top - pt(8)), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground);
    // Rows keep clear of the scrolled area's edges by the width of a focus ring, which
    // is drawn outside its row and would be cut there.
    const float inset = pt(4);
    const float w = ImGui::GetContentRegionAvail().x - 2 * inset;
    // A row and the gap of 4 points below it, 62 in all. The visible range, the row positions and
    // the total height all count in this step.
    const float rowH = pt(kRowPt) + pt(4);
    const int n = int(app.set.entries.size());
    // This position already moves with the scrolling, so rows are placed from it without taking
    // `scroll` off. It is read before the rows move the cursor.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float scroll = ImGui::GetScrollY();
    // With rowH 62, scroll 130 and a height of 400, first is 2 and last is 8 + 1 = 9, so rows 2 to
    // 8 are drawn, those cut at the edges included. An empty set clamps both to 0 and draws none.
    const int first = std::clamp(int(scroll / rowH), 0, n), last = std::clamp(int((scroll + ImGui::GetWindowHeight()) / rowH) + 1, 0, n);
    for (int i = first; i < last; ++i)
        drawRow(app, i, ImVec2(origin.x + inset, std::floor(origin.y + inset + i * rowH)), w);
    // The whole list's height, so the child scrolls over all of it.
    ImGui::SetCursorScreenPos(origin);
    // Rows out of view submit nothing, so without this item the child would not know how far it
    // can scroll. For 100 rows it is 6200 points plus the two insets.
    ImGui::Dummy(ImVec2(1, n * rowH + 2 * inset));
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void drawSetWaiting(App& app, ImVec2 min, ImVec2 max) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, Stage, pt(12));
    const float W = std::min(max.x - min.x - pt(40), pt(420));
    // Measured before the card is drawn, since the card's height and its centred place depend on
    // how many lines the note takes.
    const float textH = wrappedText(false, 0, 0, W - pt(56), kSetFirstScanNote, 14, InkSoft, true);
    // Must add up to the steps `y` takes below, bar and margins included.
    const float H = pt(28) + lineHeight(20) + pt(10) + textH + pt(18) + pt(8) + pt(28);
    const ImVec2 at(std::floor((min.x + max.x - W) / 2), std::floor((min.y + max.y - H) / 2));
    drawCard(at, ImVec2(at.x + W, at.y + H));
    const float tw = textSize(semiBoldFont, pt(20), kSetFirstScan).x;
    float y = at.y + pt(28);
    drawText(semiBoldFont, pt(20), ImVec2(std::floor(at.x + (W - tw) / 2), std::floor(y)), Ink, kSetFirstScan);
    y += lineHeight(20) + pt(10);
    wrappedText(true, at.x + pt(28), y, W - pt(56), kSetFirstScanNote, 14, InkSoft, true);
    y += textH + pt(18);
    // The same scan job feeds the bar in the scanning row, so both show the same progress.
    const float f = std::clamp(app.set.scanJob.jobProgress.load() / 1000.0f, 0.0f, 1.0f);
    const float bx = at.x + pt(28), bw = W - pt(56);
    dl->AddRectFilled(ImVec2(bx, y), ImVec2(bx + bw, y + pt(8)), Track, pt(8));
    if (f > 0) dl->AddRectFilled(ImVec2(bx, y), ImVec2(bx + std::max(bw * f, pt(8)), y + pt(8)), Accent, pt(8));
}
