// ui/player_bar: the player bar and the note box (see player_bar.h).
#include "ui/player_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/preview.h"
#include "base/clock.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/text_format.h"

namespace {

// Draws the controls under a video and turns mouse input into changes of the shared player state;
// apart from that, it paints a box for the video's notes. drawPlayerBar takes the time range from
// the scan's frame times and hands it to the timeline. The timeline asks for a new position
// through player.seekRequest and keeps the drag in app.stage, so a drag lasts over many frames and
// drawPlayerBar can show the dragged time. noteBoxHeight measures with the same wrap width that
// drawNoteBox paints with, so the two must change together.
constexpr int64_t kHour = 36000000000;  // 100 ns

void drawPlayButton(App& app, ImVec2 min) {
    const float side = pt(40);
    ImGui::SetCursorScreenPos(min);
    const bool clicked = ImGui::InvisibleButton("##play", ImVec2(side, side), ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) togglePlay(app);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c(min.x + side / 2, min.y + side / 2);
    dl->AddCircleFilled(c, pt(20), hovered ? AccentHover : Accent, 48);
    if (app.player.playing.load()) {
        dl->AddRectFilled(ImVec2(c.x - pt(6), c.y - pt(7)), ImVec2(c.x - pt(2), c.y + pt(7)), White, pt(1));
        dl->AddRectFilled(ImVec2(c.x + pt(2), c.y - pt(7)), ImVec2(c.x + pt(6), c.y + pt(7)), White, pt(1));
    } else {
        dl->AddTriangleFilled(ImVec2(c.x - pt(5.6f), c.y - pt(8)), ImVec2(c.x - pt(5.6f), c.y + pt(8)),
                              ImVec2(c.x + pt(8), c.y), White);
    }
    focusRing(side / 2);
}

void drawTimeline(App& app, ImVec2 min, float width, int64_t first, int64_t span, int64_t shown) {
    StageDrag& d = app.stage;
    const float barHeight = pt(40), widen = pt(6);
    // The hit area reaches 6 points past each end, because the knob's centre can sit right on an
    // end and half of it then hangs outside the bar.
    ImGui::SetCursorScreenPos(ImVec2(min.x - widen, min.y));
    ImGui::InvisibleButton("##timeline", ImVec2(width + 2 * widen, barHeight));
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (held) {
        // The first held frame remembers whether the video was playing and pauses it. A scrubTime
        // of -1 equals no target from zero up, so the press itself sends a seek, even at the very
        // start.
        if (!d.scrubbing) {
            d.wasPlaying = app.player.playing.load();
            app.player.playing.store(false);
            d.scrubbing = true;
            d.scrubTime = -1;
        }
        // The pointer may leave the bar during a drag, hence the clamp. With first 0, span
        // 100000000 and a bar 400 pixels wide, a pointer 100 pixels in gives 0.25 and a target of
        // 25000000.
        d.scrubFraction = std::clamp((ImGui::GetIO().MousePos.x - min.x) / width, 0.0f, 1.0f);
        const int64_t target = first + (int64_t)(double(span) * d.scrubFraction);
        // Holding the knob still asks for nothing new.
        if (target != d.scrubTime) {
            app.player.seekRequest.store(target);
            d.scrubTime = target;
        }
        app.liveUntilMs = steadyMs() + 1000;
    } else if (d.scrubbing) {
        // On release, playback resumes only if it was running before the press.
        d.scrubbing = false;
        if (d.wasPlaying) app.player.playing.store(true);
    }

    // During a drag the knob follows the pointer and not the shown frame, which may lag behind the
    // seek. A video with a single frame has span 0 and keeps the knob at the left instead of
    // dividing by zero.
    float knob = d.scrubbing ? d.scrubFraction : span > 0 ? float(double(shown - first) / double(span)) : 0.0f;
    knob = std::clamp(knob, 0.0f, 1.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cy = min.y + barHeight / 2, half = pt(5) / 2;
    const ImVec2 a(min.x, cy - half), z(min.x + width, cy + half);
    dl->AddRectFilled(a, z, IM_COL32(222, 226, 232, 255), half);
    const float x = min.x + width * knob;
    if (x > a.x) dl->AddRectFilled(a, ImVec2(x, z.y), Accent, half);
    const float r = hovered || held ? pt(8) : pt(7);
    dl->AddCircleFilled(ImVec2(x, cy + pt(1)), r, IM_COL32(16, 24, 40, 30), 32);
    dl->AddCircleFilled(ImVec2(x, cy), r, White, 32);
    dl->AddCircle(ImVec2(x, cy), r, Accent, 32, pt(2));
}

}  // namespace

// drawPlayerBar relies on this test before it takes front() and back() of the frame times.
bool hasPlayerBar(const App& app) { return !isPhoto(app.file) && !app.file.scanned->scan.frameTimes.empty(); }

void drawPlayerBar(App& app, ImVec2 min, float width) {
    if (!hasPlayerBar(app)) return;
    const std::vector<int64_t>& times = app.file.scanned->scan.frameTimes;
    const int64_t first = times.front(), last = times.back(), span = last - first;
    // The video's own duration is the total in the text; without one, the distance between first
    // and last frame stands in. The knob runs over `span` either way.
    const int64_t length = app.file.scanned->videoInfo.duration >= 1 ? app.file.scanned->videoInfo.duration : span;
    const StageDrag& d = app.stage;
    const int64_t shown = d.scrubbing ? first + (int64_t)(double(span) * d.scrubFraction) : app.shownFrameTime;

    drawPlayButton(app, min);

    const float size = pt(14);
    // The slot is measured on fixed digits, not the current time, so the timeline's right end
    // stays put while the time counts.
    const char* widest = length >= kHour ? "00:00:00 / 00:00:00" : "00:00 / 00:00";
    const float slot = textSize(regularFont, size, widest).x;
    const float slotLeft = std::floor(min.x + width - slot);
    const std::string text = formatTime(shown - first) + " / " + formatTime(length);
    const float textHeight = textSize(regularFont, size, text.c_str()).y;
    drawText(regularFont, size, ImVec2(slotLeft, std::floor(min.y + (pt(40) - textHeight) / 2)), InkSoft,
             text.c_str());

    const float left = min.x + pt(40) + pt(16), right = slotLeft - pt(16);
    // In a narrow window the timeline is left out, which also keeps its width above zero for the
    // division by it.
    if (right - left >= pt(40)) drawTimeline(app, ImVec2(left, min.y), right - left, first, span, shown);
}

float noteBoxHeight(const App& app, float width) {
    if (app.file.scanned->videoNotes.empty()) return 0;
    // Of the 48 points taken off the width, 36 are left of the text for the mark and 12 right of
    // it; the 20 added are 10 above and 10 below.
    return wrappedText(false, 0, 0, width - pt(48), app.file.scanned->videoNotes.c_str(), 14, 0, false) + pt(20);
}

void drawNoteBox(const App& app, ImVec2 min, float width) {
    const float height = noteBoxHeight(app, width);
    if (height <= 0) return;
    const ImU32 amber = IM_COL32(138, 90, 0, 255);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, ImVec2(min.x + width, min.y + height), IM_COL32(255, 244, 219, 255), pt(10));
    wrappedText(true, min.x + pt(36), min.y + pt(10), width - pt(48), app.file.scanned->videoNotes.c_str(), 14, amber, false);
    // The mark sits beside the first line.
    const ImVec2 c(min.x + pt(20), min.y + pt(10) + lineHeight(14) / 2);
    dl->AddCircleFilled(c, pt(8.5f), amber, 32);
    dl->AddLine(ImVec2(c.x, c.y - pt(3.9f)), ImVec2(c.x, c.y + pt(1.04f)), White, pt(1.56f));
    dl->AddCircleFilled(ImVec2(c.x, c.y + pt(3.9f)), pt(1.56f) * 0.6f, White, 12);
}
