// ui/saved_screen: the card after a copy was written: where it went, a way to
// see it in the file manager, and the way on (another file, or back to the
// same faces to save another copy; Escape, app/keys, does that too). After a
// set was saved, the counts of saved and failed files and their folder.
#include "ui/saved_screen.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/navigation.h"
#include "app/save_all.h"
#include "app/save_names.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"

// What the Saved card shows: the place in its panel, a line of counts after a
// set, the link back, and what "Show in folder" opens (nothing when empty).
struct SavedCard {
    std::string place;
    const char* counts = nullptr;
    bool anyFailed = false;
    const char* backLabel = kBackToFaces;
    std::string openUri;
};

static void drawSavedCard(App& app, const SavedCard& card) {
    const float W = std::min(app.viewportWidth - pt(48), pt(540));
    const float inner = W - pt(72), textW = inner - pt(20);
    const float pathH = wrappedText(false, 0, 0, textW, card.place.c_str(), 14, InkSoft, false);
    const float panelH = pathH + pt(20);
    const float countsH = card.counts ? pt(4) + lineHeight(15) : 0;
    const float H = pt(36) + pt(56) + pt(18) + lineHeight(26) + countsH + pt(14) + panelH + pt(26) + pt(40) + pt(16) +
                    lineHeight(14) + pt(36);
    const ImVec2 at = placeBlock(app, W, H);
    drawCard(at, ImVec2(at.x + W, at.y + H));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = at.x + W / 2, x = at.x + pt(36);

    const ImVec2 mark(cx, at.y + pt(36) + pt(28));
    dl->AddCircleFilled(mark, pt(28), card.anyFailed ? Fill : GoodLight, 48);
    drawTick(mark, pt(30), card.anyFailed ? InkSoft : Good, pt(3.2f));
    float y = at.y + pt(36) + pt(56) + pt(18);
    const float tw = textSize(semiBoldFont, pt(26), kSaved).x;
    drawText(semiBoldFont, pt(26), ImVec2(std::floor(cx - tw / 2), std::floor(y)), Ink, kSaved);
    y += lineHeight(26);
    if (card.counts) {
        y += pt(4);
        const float cw = textSize(regularFont, pt(15), card.counts).x;
        drawText(regularFont, pt(15), ImVec2(std::floor(cx - cw / 2), std::floor(y)), card.anyFailed ? Bad : InkSoft,
                 card.counts);
        y += lineHeight(15);
    }
    y += pt(14);
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + inner, y + panelH), Fill, pt(8));
    wrappedText(true, x + pt(10), y + pt(10), textW, card.place.c_str(), 14, InkSoft, false);
    y += panelH + pt(26);

    const float showW = pillWidth(kShowInFolder, 150), anotherW = pillWidth(kOpenAnother, 140);
    const float pairX = std::floor(cx - (showW + pt(12) + anotherW) / 2);
    const bool show = pillButton(kShowInFolder, ImVec2(pairX, std::floor(y)), showW, PillPrimary, 40);
    const bool another =
        pillButton(kOpenAnother, ImVec2(std::floor(pairX + showW + pt(12)), std::floor(y)), anotherW, PillSecondary, 40);
    y += pt(40) + pt(16);
    const float lw = textSize(regularFont, pt(14), card.backLabel).x;
    const bool back = linkText(card.backLabel, ImVec2(std::floor(cx - lw / 2), std::floor(y)), 14, Accent);

    if (show && !card.openUri.empty()) SDL_OpenURL(card.openUri.c_str());
    if (another) openAnother(app);
    else if (back) backToReview(app);
}

// After a set's files were saved: how many were saved and how many failed,
// the folder they went to (Save all's, else the last copy's), and the way on.
static void drawSetSaved(App& app) {
    std::string folder = app.set.outDir;
    if (folder.empty())
        for (const SetEntry& row : app.set.entries)
            if (!row.savedPath.empty()) folder = row.savedPath.substr(0, row.savedPath.rfind('/') + 1);
    char counts[96];
    std::snprintf(counts, sizeof counts, kSetSavedCount, setCount(app, SetState::Saved), setCount(app, SetState::Failed));
    SavedCard card{folder, counts, setCount(app, SetState::Failed) > 0, kBackToSet, ""};
    if (!folder.empty()) card.openUri = folderUri(folder.back() == '/' ? folder : folder + "/");
    drawSavedCard(app, card);
}

void drawSaved(App& app) {
    if (isSet(app.set)) {
        drawSetSaved(app);
        return;
    }
    const std::string& savePath = app.file.savePath;
    // The folder on one line, the file name on the next.
    const size_t slash = savePath.rfind('/');
    const std::string shown =
        slash == std::string::npos ? savePath : savePath.substr(0, slash + 1) + '\n' + savePath.substr(slash + 1);
    drawSavedCard(app, SavedCard{shown, nullptr, false, kBackToFaces, folderUri(savePath)});
}
