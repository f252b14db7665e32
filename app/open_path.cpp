// app/open_path: tells a video from a photo by the file's first bytes (never
// by its name) and starts the scan. The check runs on the interface thread and
// reads at most 64 bytes; it relies on sniffFileKind never waiting on a file
// that is not a regular one (a named pipe).
#include "app/open_path.h"

#include "app/navigation.h"
#include "app/preview.h"
#include "app/scan_save.h"
#include "app/set_scan.h"
#include "app/title.h"
#include "base/sentences.h"

void openPath(App& app, const std::string& path) {
    if (app.job.jobState.load() == JobState::Running || isBusy(app.screen) || path.empty()) return;
    stopPlayer(app);
    releaseMedia(app);
    closeSet(app);
    app.errorDetail.clear();
    app.file.openedPath = path;
    app.player.seekRequest.store(-1);
    app.player.playing.store(false);
    app.showAbout = false;
    app.promptMode = PromptMode::Closed;
    app.replacePath.clear();

    app.file.openedKind = sniffFileKind(path);
    switch (app.file.openedKind) {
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
