// app/open_path: tells a video from a photo by the file's first bytes (never
// by its name) and starts the scan. The check runs on the interface thread and
// reads at most 64 bytes; it relies on sniffFileKind never waiting on a file
// that is not a regular one (a named pipe).
#include "app/open_path.h"

#include "app/jobs.h"
#include "app/scan_save.h"
#include "app/title.h"
#include "base/sentences.h"

void openPath(App& app, const std::string& path) {
    if (app.jobState.load() == JobState::Running || isBusy(app.screen) || path.empty()) return;
    stopPlayer(app);
    releaseMedia(app);
    app.errorDetail.clear();
    app.videoNotes.clear();
    app.savePath.clear();
    app.openedPath = path;
    app.seekRequest.store(-1);
    app.playing.store(false);
    app.showAbout = false;
    app.promptMode = 0;
    app.replacePath.clear();

    app.openedKind = sniffFileKind(path);
    app.isPhoto = isPhotoKind(app.openedKind);
    switch (app.openedKind) {
    case FileKind::Unrecognised:
        app.screen = Screen::Home;
        showError(app, kCantOpenTitle, kOpensWhichFiles, Screen::Home);
        break;
    case FileKind::Unreadable:
        app.screen = Screen::Home;
        showError(app, kCantOpenTitle, kFileCantBeFoundOrRead, Screen::Home);
        break;
    default:
        app.screen = Screen::Scanning;
        startScan(app);
        break;
    }
    updateTitle(app);
}
