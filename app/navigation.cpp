// app/navigation: where the window goes after a job and from the cards
// (see navigation.h).
#include "app/navigation.h"

#include "app/dialogs.h"
#include "app/job_thread.h"
#include "app/preview.h"
#include "app/set_review.h"
#include "app/textures.h"
#include "app/title.h"
#include "base/clock.h"
#include "base/sentences.h"

// The review after a scan: every face starts hidden, and each thumbnail slot
// with a whole 96 x 96 picture gets a texture (the grid shows a placeholder
// for the others).
static void enterReview(App& app) {
    const ScanResult& scan = app.file.scanned->scan;
    app.file.keepVisible.assign(scan.tracks.size(), 0);
    destroyTextures(app.faceThumbnails);
    for (const std::vector<uint8_t>& pixels : scan.thumbnails)
        app.faceThumbnails.push_back(thumbnailTexture(app.renderer, pixels));
    app.screen = Screen::Review;
    refreshHideData(app);
    startPlayer(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void backToReview(App& app) {
    app.screen = Screen::Review;
    refreshHideData(app);
    startPlayer(app);
    app.liveUntilMs = steadyMs() + 1000;
    app.player.seekRequest.store(app.shownFrameTime);
    updateTitle(app);
}

void finishJob(App& app) {
    const bool savingAll = app.set.savingAll;  // the job's hand-over clears it
    const JobState state = collectJob(app);
    if (state <= JobState::Running) return;
    const bool failed = state == JobState::Failed;
    switch (app.screen) {
    case Screen::Saving:
        if (state == JobState::Done && isSet(app.set) && !savingAll) {
            finishSetSave(app);
            break;
        }
        if (state == JobState::Done) {
            app.screen = Screen::Saved;
            return;
        }
        backToReview(app);
        if (failed) showError(app, kCouldntSaveTitle, app.job.jobMessage, Screen::Review);
        break;
    case Screen::Scanning:
        if (state == JobState::Done) {
            enterReview(app);
        } else {
            app.screen = Screen::Home;
            if (failed) showError(app, kCantOpenTitle, app.job.jobMessage, Screen::Home);
        }
        break;
    default:  // a follow job ended; its result has gone into its box
        app.file.followBox = -1;
        app.liveUntilMs = steadyMs() + 1000;
        if (failed) showError(app, kCouldntFollowTitle, app.job.jobMessage, Screen::Review);
        break;
    }
    updateTitle(app);
}

void showError(App& app, const std::string& title, const std::string& detail, Screen returnTo) {
    app.errorTitle = title;
    app.errorDetail = detail.empty() ? kSomethingWentWrong : detail;
    app.errorReturn = returnTo;
    app.player.playing.store(false);
}

void dismissError(App& app) {
    app.errorDetail.clear();
    app.screen = app.errorReturn;
    if (app.screen == Screen::Review && !isPhoto(app.file) && app.job.jobState.load() == JobState::Idle)
        app.liveUntilMs = steadyMs() + 1000;
    updateTitle(app);
}

void openAnother(App& app) {
    app.screen = Screen::Home;
    updateTitle(app);
    showOpenDialog(app);
}
