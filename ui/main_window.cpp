// ui/main_window: the one full-window interface window and the order in which
// it decides what to show: the error card, then About, then the screen; then
// the overlay above it all.
#include "base/sentences.h"
#include "app/title.h"
#include "base/file_name.h"
#include "ui/look.h"
#include "ui/screens.h"

bool shortcutsAllowed(const App& app) { return !askingUser(app) && !ImGui::GetIO().WantTextInput; }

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
    ImGui::BeginDisabled(askingUser(app));

    if (!app.errorDetail.empty()) {
        drawErrorCard(app);
    } else if (app.showAbout) {
        drawAbout(app);
    } else {
        switch (app.screen) {
        case Screen::Home:
            drawHome(app);
            break;
        case Screen::Scanning:
            drawProgress(app, kFindingFaces, fileNameOf(app.openedPath));
            break;
        case Screen::Review:
            drawReview(app);
            break;
        case Screen::Saving:
            drawProgress(app, app.isPhoto ? kSavingPhoto : kSavingVideo, fileNameOf(app.savePath));
            break;
        case Screen::Saved:
            drawSaved(app);
            break;
        }
    }

    ImGui::EndDisabled();
    ImGui::End();
    drawOverlay(app);
}
