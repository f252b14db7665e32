// ui/overlay: the full-window layer over the main window. While files are
// dragged over a screen that has no drop zone of its own it says where they
// go; the prompt and the replace question sit on it as modal cards.
#include "ui/overlay.h"

#include <cmath>

#include "base/sentences.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"
#include "ui/path_prompt.h"
#include "ui/replace_question.h"

static void drawDropOverlay(const App& app) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min(app.viewportX, app.viewportY), max(min.x + app.viewportWidth, min.y + app.viewportHeight);
    // Swaps Backdrop's opaque alpha for 225, so the screen beneath still shows through faintly.
    dl->AddRectFilled(min, max, (Backdrop & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 225));
    const ImVec2 innerMin(min.x + pt(12), min.y + pt(12)), innerMax(max.x - pt(12), max.y - pt(12));
    dl->AddRectFilled(innerMin, innerMax, IM_COL32(234, 241, 254, 200), pt(18));
    dl->AddRect(innerMin, innerMax, Accent, pt(18), 0, pt(2));
    const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
    // The centre sits one radius above the middle, so the disc's lower edge touches the middle of
    // the viewport and the text starts 12 points below that.
    const ImVec2 disc(c.x, c.y - pt(30));
    dl->AddCircleFilled(disc, pt(30), White, 48);
    drawOpenIcon(ImVec2(c.x, c.y - pt(29)), pt(34));
    const ImVec2 ts = textSize(semiBoldFont, pt(20), kDropToOpen);
    drawText(semiBoldFont, pt(20), ImVec2(std::floor(c.x - ts.x / 2), std::floor(disc.y + pt(30) + pt(12))), Ink,
             kDropToOpen);
}

void drawOverlay(App& app) {
    // Home's zone shows the drag itself, but only while it is visible; with About or the error
    // card up instead, the overlay takes over.
    const bool dropZoneShown = app.screen == Screen::Home && shownNow(app) == Shown::Screen;
    const bool dropOverlay = app.dragHover && app.job.jobState.load() != JobState::Running && !isBusy(app.screen) &&
                             !dropZoneShown && !askingUser(app);
    // With nothing to show, no window is begun, so none lies over the main one.
    if (!askingUser(app) && !dropOverlay) return;

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings;
    // The drop layer is only a picture: mouse and keyboard navigation pass it by. While a question
    // is up these flags stay off, because its card needs the input.
    if (!askingUser(app)) flags |= ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNavFocus;
    // drawPathPrompt clears promptFocus once it has given the field the keyboard, so the window is
    // focused once per request and not on every frame.
    if (app.promptFocus) ImGui::SetNextWindowFocus();
    ImGui::Begin("overlay", nullptr, flags);
    // The order decides which one is drawn: an open prompt comes before a pending replace
    // question, and the drop picture is left for when neither is set.
    if (app.promptMode != PromptMode::Closed) drawPathPrompt(app);
    else if (!app.replacePath.empty()) drawReplaceQuestion(app);
    else drawDropOverlay(app);
    ImGui::End();
}
