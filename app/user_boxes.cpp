// app/user_boxes: the review screen's changes to the user's boxes (see user_boxes.h).
#include "app/user_boxes.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/clock.h"
#include "app/hide_data.h"
#include "app/jobs.h"
#include "follow/follow_video.h"
#include "save/regions_at.h"
#include "track/thumbnail.h"

namespace {

bool canChangeBoxes(const App& app) {
    return app.jobState.load() == JobState::Idle && !isBusy(app.screen);
}

bool validBox(const App& app, int32_t k) { return k >= 0 && size_t(k) < app.userBoxes.size(); }

SDL_Texture* thumbnailTexture(App& app, const std::vector<uint8_t>& picture) {
    if (picture.size() != size_t(ThumbnailBytes) || !app.renderer) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(app.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                       ThumbnailSide, ThumbnailSide);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
    SDL_UpdateTexture(t, nullptr, picture.data(), ThumbnailSide * 4);
    return t;
}

}  // namespace

int32_t shownFrame(const App& app) {
    if (app.isPhoto || app.scan.isPhoto) return 0;
    return std::max(0, nearestFrame(app.scan.frameTimes, app.shownFrameTime));
}

int32_t boxFrameCount(const App& app) {
    return app.scan.isPhoto ? 1 : (int32_t)app.scan.frameTimes.size();
}

void publishUserBoxes(App& app) {
    std::vector<Drawn> drawn = drawnBoxes(app.userBoxes);
    {
        std::lock_guard<std::mutex> lock(app.frameLock);
        app.hideDrawn = std::move(drawn);
    }
    refreshHideData(app);
}

int32_t addUserBox(App& app, Box box) {
    UserBox u;
    {
        std::lock_guard<std::mutex> lock(app.frameLock);
        const FrameSlot& f = app.frame;
        if (f.width > 0 && f.height > 0 && f.pixels.size() >= size_t(f.width) * size_t(f.height) * 4 &&
            app.scan.displayWidth > 0)
            makeThumbnail(f.pixels.data(), f.width, f.height, 4, float(f.width) / float(app.scan.displayWidth), box,
                          u.picture);
    }
    app.userBoxes.push_back(std::move(u));
    app.boxThumbnails.push_back(thumbnailTexture(app, app.userBoxes.back().picture));
    const int32_t k = (int32_t)app.userBoxes.size() - 1;
    app.selectedBox = k;
    app.scrollToBox = true;
    setAnchor(app, k, shownFrame(app), box);
    return k;
}

void setAnchor(App& app, int32_t k, int32_t frame, Box box) {
    if (!validBox(app, k)) return;
    UserBox& u = app.userBoxes[size_t(k)];
    const FollowSpan span = placeAnchor(u, frame, box, boxFrameCount(app));
    publishUserBoxes(app);
    if (!app.scan.isPhoto) startFollow(app, k, *anchorAt(u, frame), span.from, span.to);
}

void setBoxStart(App& app, int32_t k) {
    if (!validBox(app, k) || !canChangeBoxes(app)) return;
    startBoxAt(app.userBoxes[size_t(k)], shownFrame(app), boxFrameCount(app));
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void setBoxEnd(App& app, int32_t k) {
    if (!validBox(app, k) || !canChangeBoxes(app)) return;
    endBoxAt(app.userBoxes[size_t(k)], shownFrame(app), boxFrameCount(app));
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void deleteUserBox(App& app, int32_t k) {
    if (!validBox(app, k) || !canChangeBoxes(app)) return;
    app.userBoxes.erase(app.userBoxes.begin() + k);
    if (size_t(k) < app.boxThumbnails.size()) {
        if (app.boxThumbnails[size_t(k)]) SDL_DestroyTexture(app.boxThumbnails[size_t(k)]);
        app.boxThumbnails.erase(app.boxThumbnails.begin() + k);
    }
    app.selectedBox = -1;
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void startFollow(App& app, int32_t k, const UserBox::Anchor& anchor, int32_t from, int32_t to) {
    app.followBox = k;
    app.followAnchor = UserBox::Anchor{anchor.frame, anchor.box, {}, {}};
    app.followForward.clear();
    app.followBackward.clear();
    FollowRequest request{app.openedPath, app.followAnchor, from, to};
    auto out = std::make_shared<FollowResult>();
    // The scan result stays read-only until the next scan, which cannot start
    // while this job runs, so the body reads it in place.
    runJob(
        app,
        [request = std::move(request), &scan = app.scan, out](JobControl& job, Failure& failure) {
            return followVideo(request, scan, job, *out, failure);
        },
        [out](App& app) {
            app.followForward = std::move(out->forward);
            app.followBackward = std::move(out->backward);
        });
}

void finishFollow(App& app) {
    const int32_t k = app.followBox;
    if (k < 0) return;
    app.followBox = -1;
    if (!validBox(app, k)) return;
    UserBox& u = app.userBoxes[size_t(k)];
    UserBox::Anchor* anchor = anchorAt(u, app.followAnchor.frame);
    if (!anchor) return;
    anchor->forward = std::move(app.followForward);
    anchor->backward = std::move(app.followBackward);
    rebuildBoxes(u, boxFrameCount(app));
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}
