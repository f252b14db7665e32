// app/keys: the keys that apply everywhere (see keys.h). Keys act before the
// screens are drawn, so a key never answers a question or a card the user
// has not yet seen: Enter in the prompt that brings up the replace question
// does not also answer it.
#include "app/keys.h"

#include <imgui.h>

#include "app/dialogs.h"
#include "app/navigation.h"
#include "app/preview.h"
#include "app/save_copy.h"
#include "app/user_boxes.h"

static bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(key, false); }
static bool chord(ImGuiKeyChord keys) { return ImGui::IsKeyChordPressed(keys); }

bool shortcutsAllowed(const App& app) { return !askingUser(app) && !ImGui::GetIO().WantTextInput; }

static void reviewKeys(App& app) {
    if (chord(ImGuiMod_Ctrl | ImGuiKey_O)) showOpenDialog(app);
    // No save while a box is being followed: the copy would miss what the follow finds.
    if (chord(ImGuiMod_Ctrl | ImGuiKey_S) && app.file.followBox < 0 && (!isSet(app.set) || app.set.shown >= 0))
        showSaveDialog(app);
    if (chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_S) && isSet(app.set) && app.file.followBox < 0)
        showSaveAllDialog(app);
    if (pressed(ImGuiKey_Escape)) {
        if (app.drawingMode) app.drawingMode = false;
        else app.selectedBox = -1;
    }
    if (app.selectedBox >= 0 && (pressed(ImGuiKey_Delete) || pressed(ImGuiKey_Backspace)))
        deleteUserBox(app, app.selectedBox);
    // Space plays unless the keyboard is on a control other than the picture:
    // then it presses that control.
    const bool spaceFree = !ImGui::GetIO().NavVisible || app.stage.keyFocus;
    if (spaceFree && pressed(ImGuiKey_Space) && !isPhoto(app.file) && !app.file.scanned->scan.frameTimes.empty())
        togglePlay(app);
    // A Tab while no control has the ring starts at the faces again.
    if (pressed(ImGuiKey_Tab) && !ImGui::GetIO().KeyShift && !ImGui::GetIO().NavVisible &&
        !app.file.scanned->scan.faces.empty())
        app.focusFirstFace = true;
}

static void screenKeys(App& app) {
    switch (app.screen) {
    case Screen::Home:
        if (chord(ImGuiMod_Ctrl | ImGuiKey_O)) showOpenDialog(app);
        break;
    case Screen::Scanning:
    case Screen::Saving:
        if (pressed(ImGuiKey_Escape)) app.job.jobCancel.store(true);
        break;
    case Screen::Review:
        reviewKeys(app);
        break;
    case Screen::Saved:
        if (pressed(ImGuiKey_Escape)) backToReview(app);
        break;
    }
}

void handleKeys(App& app) {
    // A screen just shown: the keyboard starts afresh there, not on a control
    // of the screen before (the prompt's field, the progress card's Cancel).
    if (app.screen != app.keysScreen) {
        app.keysScreen = app.screen;
        app.firstTab = true;
        ImGui::SetNavCursorVisible(false);
    }
    // The first Tab on the review goes to the faces: choosing them is what the
    // screen is for.
    if (pressed(ImGuiKey_Tab)) {
        const bool first = app.firstTab;
        app.firstTab = false;
        if (first && app.screen == Screen::Review && shownNow(app) == Shown::Screen && !askingUser(app) &&
            !ImGui::GetIO().WantTextInput && !ImGui::GetIO().KeyShift && !app.file.scanned->scan.faces.empty()) {
            app.focusFirstFace = true;
            return;
        }
    }
    if (app.promptMode != PromptMode::Closed) {
        if (pressed(ImGuiKey_Escape)) app.promptMode = PromptMode::Closed;
        return;
    }
    if (!app.replacePath.empty()) {
        if (pressed(ImGuiKey_Escape)) answerReplace(app, ReplaceAnswer::Keep);
        // Enter on a button the user has moved to by keys is that button's.
        else if (!ImGui::GetIO().NavVisible && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeypadEnter)))
            answerReplace(app, ReplaceAnswer::Replace);
        return;
    }
    if (!shortcutsAllowed(app)) return;
    switch (shownNow(app)) {
    case Shown::ErrorCard:
        if (pressed(ImGuiKey_Escape)) dismissError(app);
        break;
    case Shown::About:
        if (pressed(ImGuiKey_Escape)) app.showAbout = false;
        break;
    case Shown::Screen:
        screenKeys(app);
        break;
    }
}
