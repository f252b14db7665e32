// app/user_boxes: the review screen's changes to the user's boxes (see user_boxes.h).
#include "app/user_boxes.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/job_thread.h"
#include "app/preview.h"
#include "app/textures.h"
#include "base/clock.h"
#include "save/regions_at.h"
#include "track/thumbnail.h"

namespace {

// Idle is required, not merely "not running": a follow's hand-over carries the index k, so a box
// erased before it is collected could send the result to another box.
bool canChangeBoxes(const App& app) {
    return app.job.jobState.load() == JobState::Idle && !isBusy(app.screen);
}

bool validBox(const App& app, int32_t k) { return k >= 0 && size_t(k) < app.file.userBoxes.size(); }

// Follows box k's anchor on the job thread, backwards down to `from` and
// forwards up to `to` (both excluded).
void startFollow(App& app, int32_t k, const UserBox::Anchor& anchor, int32_t from, int32_t to) {
    app.file.followBox = k;
    // Only the anchor's frame and box are copied, without what an earlier follow found. The
    // request holds no reference into userBoxes, so the job does not depend on that list staying
    // as it is.
    FollowRequest request{app.file.openedPath, UserBox::Anchor{anchor.frame, anchor.box, {}, {}}, from, to};
    auto found = std::make_shared<FollowResult>();
    // Both lambdas share `found`: the body fills it on the job thread and the hand-over empties it
    // afterwards. The hand-over names the anchor by box index and frame, not by pointer, so
    // mergeFollow can look it up afresh.
    runJob(
        app,
        [request = std::move(request), scanned = app.file.scanned, found](JobControl& job, Failure& failure) {
            return followVideo(request, scanned->scan, job, *found, failure);
        },
        [k, frame = anchor.frame, found](App& app) { mergeFollow(app, k, frame, std::move(*found)); });
}

}  // namespace

int32_t shownFrame(const App& app) {
    if (isPhoto(app.file)) return 0;
    return std::max(0, nearestFrame(app.file.scanned->scan.frameTimes, app.shownFrameTime));
}

int32_t boxFrameCount(const App& app) {
    return isPhoto(app.file) ? 1 : (int32_t)app.file.scanned->scan.frameTimes.size();
}

int32_t addUserBox(App& app, Box box) {
    UserBox u;
    {
        const int32_t displayWidth = app.file.scanned->scan.displayWidth;
        // The player's frame may change once the lock is released, so the picture is cut out
        // inside this block, and the lock is gone before the box is published.
        std::lock_guard<std::mutex> lock(app.player.frameLock);
        const FrameSlot& f = app.player.frame;
        // The product is taken in size_t so that it can't overflow int32_t. The box is in
        // full-size pixels and the frame may be smaller: 1280 wide for a display width of 1920
        // gives a scale of about 0.667. Without a usable frame the picture stays empty.
        if (f.width > 0 && f.height > 0 && f.pixels.size() >= size_t(f.width) * size_t(f.height) * 4 &&
            displayWidth > 0)
            makeThumbnail(f.pixels.data(), f.width, f.height, 4, float(f.width) / float(displayWidth), box,
                          u.picture);
    }
    app.file.userBoxes.push_back(std::move(u));
    // A null texture is appended too, so that boxThumbnails keeps the same indices as userBoxes,
    // which deleteUserBox relies on.
    app.boxThumbnails.push_back(thumbnailTexture(app.renderer, app.file.userBoxes.back().picture));
    const int32_t k = (int32_t)app.file.userBoxes.size() - 1;
    app.selectedBox = k;
    app.scrollToBox = true;
    setAnchor(app, k, shownFrame(app), box);
    return k;
}

void setAnchor(App& app, int32_t k, int32_t frame, Box box) {
    if (!validBox(app, k)) return;
    UserBox& u = app.file.userBoxes[size_t(k)];
    // The span reaches to the neighbouring anchors, so a new follow leaves the frames beyond them
    // alone. placeAnchor comes first because anchorAt below looks up the anchor it placed on this
    // frame.
    const FollowSpan span = placeAnchor(u, frame, box, boxFrameCount(app));
    publishUserBoxes(app);
    if (!isPhoto(app.file)) startFollow(app, k, *anchorAt(u, frame), span.from, span.to);
}

void setBoxStart(App& app, int32_t k) {
    if (!validBox(app, k) || !canChangeBoxes(app)) return;
    startBoxAt(app.file.userBoxes[size_t(k)], shownFrame(app), boxFrameCount(app));
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void setBoxEnd(App& app, int32_t k) {
    if (!validBox(app, k) || !canChangeBoxes(app)) return;
    endBoxAt(app.file.userBoxes[size_t(k)], shownFrame(app), boxFrameCount(app));
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void deleteUserBox(App& app, int32_t k) {
    if (!validBox(app, k) || !canChangeBoxes(app)) return;
    app.file.userBoxes.erase(app.file.userBoxes.begin() + k);
    if (size_t(k) < app.boxThumbnails.size()) {
        // The list holds raw pointers, so erasing an entry would not free its texture.
        if (app.boxThumbnails[size_t(k)]) SDL_DestroyTexture(app.boxThumbnails[size_t(k)]);
        app.boxThumbnails.erase(app.boxThumbnails.begin() + k);
    }
    // Boxes after k move down by one (deleting 1 makes box 2 the new box 1), so a kept index could
    // point at a different box.
    app.selectedBox = -1;
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}

void mergeFollow(App& app, int32_t k, int32_t anchorFrame, FollowResult&& found) {
    if (!validBox(app, k)) return;
    UserBox& u = app.file.userBoxes[size_t(k)];
    UserBox::Anchor* anchor = anchorAt(u, anchorFrame);
    if (!anchor) return;
    anchor->forward = std::move(found.forward);
    anchor->backward = std::move(found.backward);
    // The per-frame boxes are derived from the anchors, so they are rebuilt after both directions
    // are in place and before the player gets them.
    rebuildBoxes(u, boxFrameCount(app));
    publishUserBoxes(app);
    app.liveUntilMs = steadyMs() + 1000;
}
