// ui/progress_screen: the card shown while a scan or a save runs. It only
// reads the job block, without locks; a value read mid-update shows for one
// frame at most. Cancel (or Escape, app/keys) asks the job to stop; the card
// stays until it has.
#include "ui/progress_screen.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/progress_text.h"
#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/layout.h"
#include "ui/look.h"
#include "ui/text_format.h"

// Draws one centred card from a job's counters, working down it with a running y, and passes a
// click on the button back as a flag in the same job block. Nothing is kept between frames: each
// call reads the counters and lays out the card again. Progress counts in thousandths and is read
// once, so bar, percentage and time left agree within a frame.
static void centredText(ImFont* font, float sizePt, float x, float width, float y, ImU32 colour,
                        const std::string& text) {
    float w = textSize(font, pt(sizePt), text.c_str()).x;
    drawText(font, pt(sizePt), ImVec2(std::floor(x + (width - w) / 2), std::floor(y)), colour, text.c_str());
}

void drawProgress(App& app, const char* title, const std::string& name) {
    const float W = std::min(app.viewportWidth - pt(48), pt(500));
    const float w = W - pt(72);
    // The terms are the steps `y` takes below, in the same order, plus the margins. A row added to
    // one must be added to the other, or the card no longer fits its content.
    const float H = pt(36) + lineHeight(24) + pt(4) + lineHeight(15) + pt(26) + pt(8) + pt(12) + lineHeight(14) +
                    pt(28) + pt(40) + pt(36);
    const ImVec2 at = placeBlock(app, W, H);
    drawCard(at, ImVec2(at.x + W, at.y + H));
    const float x = at.x + pt(36);
    float y = at.y + pt(36);

    centredText(semiBoldFont, 24, at.x, W, y, Ink, title);
    y += lineHeight(24) + pt(4);
    centredText(regularFont, 15, at.x, W, y, InkSoft, fitText(name, 15, w, false));
    y += lineHeight(15) + pt(26);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const JobControl& job = app.job;
    const int32_t progress = job.jobProgress.load();
    const float f = std::clamp(progress / 1000.0f, 0.0f, 1.0f);
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + pt(8)), Track, pt(8));
    // A started job shows at least 8 points of fill, as wide as the bar is high. In a bar of 428
    // points, progress 5 would give about 2.
    if (f > 0) dl->AddRectFilled(ImVec2(x, y), ImVec2(x + std::max(w * f, pt(8)), y + pt(8)), Accent, pt(8));
    y += pt(8) + pt(12);

    const std::string frames = frameCountText(job.jobDone.load(), job.jobTotal.load());
    if (!frames.empty()) drawText(regularFont, pt(14), ImVec2(std::floor(x), std::floor(y)), InkSoft, frames.c_str());
    std::string right = percentText(progress);
    const std::string left = timeLeftText(progress / 1000.0, steadyMs() - job.jobStartMs.load());
    // Without an estimate the percentage stands alone. The text is measured after joining, so its
    // right edge meets the bar's end either way.
    if (!left.empty()) right = left + "  \xC2\xB7  " + right;
    const float rw = textSize(regularFont, pt(14), right.c_str()).x;
    drawText(regularFont, pt(14), ImVec2(std::floor(x + w - rw), std::floor(y)), InkSoft, right.c_str());
    y += lineHeight(14) + pt(28);

    const float bw = pillWidth("Cancel", 120);
    if (pillButton("Cancel", ImVec2(std::floor(at.x + (W - bw) / 2), std::floor(y)), bw, PillSecondary, 40))
        app.job.jobCancel.store(true);
}
