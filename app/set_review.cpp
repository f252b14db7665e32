// app/set_review: a set opened, and its files taken on and off the review
// (see set_review.h). A file off the review keeps its choices and a slim copy
// of its scan in its row; its textures are released and made again when it
// comes back, so a long set costs little more than its rows.
#include "app/set_review.h"

#include "app/preview.h"
#include "app/set_scan.h"
#include "app/textures.h"
#include "app/title.h"
#include "base/clock.h"
#include "base/sentences.h"

// The shown file back into its row, its scan slimmed, its textures released.
static void parkShown(App& app) {
    FileSet& set = app.set;
    if (set.shown < 0) return;
    stopPlayer(app);
    app.file.scanned = slimScan(*app.file.scanned);
    set.entries[size_t(set.shown)].file = std::make_shared<OpenedFile>(std::move(app.file));
    const Effect effect = set.entries[size_t(set.shown)].file->effect;
    releaseMedia(app);
    app.file.effect = effect;
    set.shown = -1;
}

void showSetFile(App& app, int32_t index) {
    FileSet& set = app.set;
    if (index < 0 || size_t(index) >= set.entries.size() || index == set.shown) return;
    if (app.job.jobState.load() == JobState::Running || app.screen != Screen::Review) return;
    SetEntry& row = set.entries[size_t(index)];
    if ((row.state != SetState::Ready && row.state != SetState::Saved) || !row.file) return;
    const Effect current = app.file.effect;
    parkShown(app);
    OpenedFile next = std::move(*row.file);
    row.file.reset();
    Failure failure;
    if (!rebuildPictures(next.openedPath, next.scanned, failure)) {
        // The file changed or went away since its scan.
        row.state = SetState::Failed;
        row.sentence = failure.sentence.empty() ? kFileCantBeFoundOrRead : failure.sentence;
        updateTitle(app);
        return;
    }
    if (!row.reviewed) {
        next.keepVisible.assign(next.scanned->scan.tracks.size(), 0);
        next.effect = current;
        row.reviewed = true;
    }
    app.file = std::move(next);
    set.shown = index;
    for (const std::vector<uint8_t>& pixels : app.file.scanned->scan.thumbnails)
        app.faceThumbnails.push_back(thumbnailTexture(app.renderer, pixels));
    for (const UserBox& box : app.file.userBoxes) app.boxThumbnails.push_back(thumbnailTexture(app.renderer, box.picture));
    app.player.seekRequest.store(-1);
    app.player.playing.store(false);
    publishUserBoxes(app);
    startPlayer(app);
    app.liveUntilMs = steadyMs() + 1000;
    updateTitle(app);
}

void tendSet(App& app) {
    tendSetScan(app);
    if (!isSet(app.set) || app.set.shown >= 0 || app.screen != Screen::Review) return;
    for (size_t i = 0; i < app.set.entries.size(); ++i)
        if (app.set.entries[i].state == SetState::Ready) {
            showSetFile(app, int32_t(i));
            return;
        }
}

int32_t nextReady(const App& app) {
    const int32_t n = int32_t(app.set.entries.size());
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t i = (app.set.shown + k + n) % n;
        if (app.set.entries[size_t(i)].state == SetState::Ready && i != app.set.shown) return i;
    }
    return -1;
}

void finishSetSave(App& app) {
    FileSet& set = app.set;
    if (set.shown >= 0) {
        SetEntry& row = set.entries[size_t(set.shown)];
        row.state = SetState::Saved;
        row.savedPath = app.file.savePath;
    }
    app.screen = Screen::Review;
    const int32_t next = nextReady(app);
    if (next >= 0) {
        showSetFile(app, next);
        return;
    }
    bool waiting = false;
    for (const SetEntry& row : set.entries) waiting = waiting || row.state <= SetState::Ready;
    if (waiting) {
        // Files still being scanned: the next one comes up once it is ready.
        parkShown(app);
        updateTitle(app);
        return;
    }
    app.screen = Screen::Saved;
}
