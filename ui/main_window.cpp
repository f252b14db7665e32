// ui/main_window: the one full-window interface window and the order in which
// it decides what to show: the error card, then About, then the screen.
#include "ui/look.h"
#include "ui/screens.h"

void drawMainWindow(App& app) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("main", nullptr, flags);
    app.viewportX = vp->Pos.x;
    app.viewportY = vp->Pos.y;
    app.viewportWidth = vp->Size.x;
    app.viewportHeight = vp->Size.y;
    ImGui::BeginDisabled(app.promptMode != 0);

    if (!app.errorDetail.empty()) {
        drawErrorCard(app);
    } else if (app.showAbout) {
        drawAbout(app);
    } else {
        switch (app.screen) {
        case Screen::Home:
            drawHome(app);
            break;
        default:
            // The progress, review and saved screens draw here when they exist.
            break;
        }
    }

    ImGui::EndDisabled();
    ImGui::End();
}
