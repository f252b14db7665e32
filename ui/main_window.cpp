// ui/main_window: the main window and its choice of screen (see main_window.h).
// While the prompt or the replace question is up everything under it is
// disabled.
#include "ui/main_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "base/file_name.h"
#include "base/sentences.h"
#include "ui/about_screen.h"
#include "ui/error_card.h"
#include "ui/home_screen.h"
#include "ui/overlay.h"
#include "ui/progress_screen.h"
#include "ui/review_screen.h"
#include "ui/saved_screen.h"

// Save all's progress: which file of how many, and that file's name.
static void drawSavingAll(App& app) {
    // Read once, so the count and the file name describe the same entry even if the atomic changes
    // meanwhile. A negative value means no entry: nothing counts as done and the name stays empty.
    const int32_t at = app.set.savingEntry.load();
    int32_t done = 0, total = 0;
    for (size_t i = 0; i < app.set.entries.size(); ++i) {
        const SetState state = app.set.entries[i].state;
        // Relies on the order of SetState: entries past Ready are left out of both numbers. With
        // five entries, entry 1 past Ready and at = 3, entries 0, 2 and 3 count, giving 3 of 4.
        if (state > SetState::Ready) continue;
        ++total;
        done += int32_t(i) <= at;
    }
    char title[96];
    // kSavingAllOf is the format and must take these two integers in this order. The lower bounds
    // show 1 rather than 0 before the first entry starts.
    std::snprintf(title, sizeof title, kSavingAllOf, std::max(done, 1), std::max(total, 1));
    drawProgress(app, title, at >= 0 ? fileNameOf(app.set.entries[size_t(at)].path) : std::string());
}

static void drawScreen(App& app) {
    switch (app.screen) {
    case Screen::Home:
        drawHome(app);
        break;
    case Screen::Scanning:
        drawProgress(app, kFindingFaces, fileNameOf(app.file.openedPath));
        break;
    case Screen::Review:
        drawReview(app);
        break;
    case Screen::Saving:
        // Checked first because a set has its own title and count; the break leaves the switch, so
        // the single-file progress is not drawn as well.
        if (app.set.savingAll) {
            drawSavingAll(app);
            break;
        }
        drawProgress(app, isPhoto(app.file) ? kSavingPhoto : kSavingVideo, fileNameOf(app.file.savePath));
        break;
    case Screen::Saved:
        drawSaved(app);
        break;
    }
}

void drawMainWindow(App& app) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set on every frame, so the window follows the viewport when it is moved or resized.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("main", nullptr, flags);
    // Stored before any screen is drawn: placeBlock, the screens and the overlay all take their
    // geometry from these fields in the same frame.
    app.viewportX = vp->Pos.x;
    app.viewportY = vp->Pos.y;
    app.viewportWidth = vp->Size.x;
    app.viewportHeight = vp->Size.y;
    // Called in either case, with the condition as its argument, so that EndDisabled below has its
    // match.
    ImGui::BeginDisabled(askingUser(app));
    switch (shownNow(app)) {
    case Shown::ErrorCard:
        drawErrorCard(app);
        break;
    case Shown::About:
        drawAbout(app);
        break;
    case Shown::Screen:
        drawScreen(app);
        break;
    }
    ImGui::EndDisabled();
    ImGui::End();
    // Comes after EndDisabled and End, so the cards get a window of their own and their controls
    // stay enabled.
    drawOverlay(app);
}
