// app/jobs: runs one job body at a time on the job thread and turns its end
// into a screen or an error card on the interface thread. The job thread only
// reports through the App's JobControl; the interface thread reads the message
// after it has seen the final state (release/acquire on jobState) and only then
// moves the job's result into the App.
#include "app/jobs.h"

#include <SDL3/SDL.h>

#include <new>
#include <system_error>
#include <utility>

#include "app/hide_data.h"
#include "app/player.h"
#include "app/title.h"
#include "app/user_boxes.h"
#include "base/clock.h"
#include "base/sentences.h"

void runJob(App& app, JobBody body, JobResult result) {
    if (app.jobThread.joinable()) app.jobThread.join();
    JobControl& job = app;
    beginJob(job);
    app.jobResult = std::move(result);
    try {
        app.jobThread = std::thread([&job, body = std::move(body)] { runJobBody(body, job); });
    } catch (const std::system_error&) {
        // No thread could be made (the system is out of threads or memory).
        // Ending the job as failed lets finishJob show it instead of leaving
        // the screen waiting for a thread that never ran.
        failJobUnrun(job);
    }
}

// The review after a scan: every face starts hidden, and each thumbnail slot
// with a whole 96 x 96 picture gets a texture (the grid shows a placeholder
// for the others).
static void prepareReview(App& app) {
    app.keepVisible.assign(app.scan.tracks.size(), 0);
    for (SDL_Texture* t : app.faceThumbnails) {
        if (t) SDL_DestroyTexture(t);
    }
    app.faceThumbnails.assign(app.scan.thumbnails.size(), nullptr);
    for (size_t i = 0; i < app.scan.thumbnails.size(); ++i) {
        const std::vector<uint8_t>& pixels = app.scan.thumbnails[i];
        if (pixels.size() < 96 * 96 * 4 || !app.renderer) continue;
        SDL_Texture* t = SDL_CreateTexture(app.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 96, 96);
        if (!t) continue;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
        SDL_UpdateTexture(t, nullptr, pixels.data(), 96 * 4);
        app.faceThumbnails[i] = t;
    }
    app.screen = Screen::Review;
    refreshHideData(app);
    if (!app.isPhoto) startPlayer(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void returnToReview(App& app) {
    app.screen = Screen::Review;
    refreshHideData(app);
    if (!app.isPhoto) startPlayer(app);
    app.liveUntilMs = steadyMs() + 1000;
    app.seekRequest.store(app.shownFrameTime);
}

void finishJob(App& app) {
    JobState state = app.jobState.load(std::memory_order_acquire);
    if (state <= JobState::Running) return;
    if (app.jobThread.joinable()) app.jobThread.join();
    app.jobState.store(JobState::Idle);
    if (app.jobResult) {
        JobResult result = std::move(app.jobResult);
        app.jobResult = nullptr;
        result(app);
    }

    bool failed = state == JobState::Failed;
    switch (app.screen) {
    case Screen::Saving:
        if (state == JobState::Done) {
            app.screen = Screen::Saved;
            return;
        }
        returnToReview(app);
        if (failed) showError(app, kCouldntSaveTitle, app.jobMessage, Screen::Review);
        break;
    case Screen::Scanning:
        if (state == JobState::Done) {
            prepareReview(app);
        } else {
            app.screen = Screen::Home;
            if (failed) showError(app, kCantOpenTitle, app.jobMessage, Screen::Home);
        }
        break;
    default:  // a follow job ended
        finishFollow(app);
        app.liveUntilMs = steadyMs() + 1000;
        if (failed) showError(app, kCouldntFollowTitle, app.jobMessage, Screen::Review);
        break;
    }
    updateTitle(app);
}

void showError(App& app, const std::string& title, const std::string& detail, Screen returnTo) {
    app.errorTitle = title;
    app.errorDetail = detail.empty() ? kSomethingWentWrong : detail;
    app.errorReturn = returnTo;
    app.playing.store(false);
}

void stopPlayer(App& app) {
    app.playerStop.store(true);
    if (app.playerThread.joinable()) app.playerThread.join();
    app.playerStop.store(false);
}

void releaseMedia(App& app) {
    for (SDL_Texture* t : app.faceThumbnails) {
        if (t) SDL_DestroyTexture(t);
    }
    app.faceThumbnails.clear();
    if (app.previewTexture) SDL_DestroyTexture(app.previewTexture);
    app.previewTexture = nullptr;
    app.previewTextureWidth = 0;
    app.previewTextureHeight = 0;
    app.shownFrameTime = 0;
    app.keepVisible.clear();
    for (SDL_Texture* t : app.boxThumbnails) {
        if (t) SDL_DestroyTexture(t);
    }
    app.boxThumbnails.clear();
    app.userBoxes.clear();
    app.followBox = -1;
    app.selectedBox = -1;
    app.drawingMode = false;
    app.stage = StageDrag();
    app.previewFailed.store(false);
    std::lock_guard<std::mutex> lock(app.frameLock);
    app.frame = FrameSlot();
    app.hideDrawn.clear();
}
