// app/open_set: one file or a set (see open_set.h). Each file's kind is told
// by its first bytes when the set opens, so a file the window doesn't open is
// Skipped in its row from the start.
#include "app/open_set.h"

#include <sys/stat.h>

#include "app/open_path.h"
#include "app/preview.h"
#include "app/set_scan.h"
#include "app/title.h"
#include "base/sentences.h"
#include "save/batch_files.h"

static bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void openPaths(App& app, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (paths.size() == 1 && !isFolder(paths[0])) {
        openPath(app, paths[0]);
        return;
    }
    if (app.job.jobState.load() == JobState::Running || isBusy(app.screen)) return;
    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    collectBatch(paths, "", files, problems);
    if (files.empty()) {
        // A folder with nothing to open says so, as a file that can't be opened does.
        app.errorTitle = kCantOpenTitle;
        app.errorDetail = problems.empty() ? kOpensWhichFiles : problems.front().failure.sentence;
        app.errorReturn = app.screen;
        app.player.playing.store(false);
        return;
    }
    stopPlayer(app);
    releaseMedia(app);
    closeSet(app);
    app.errorDetail.clear();
    app.showAbout = false;
    app.promptMode = PromptMode::Closed;
    app.replacePath.clear();
    app.player.seekRequest.store(-1);
    app.player.playing.store(false);
    for (const BatchFile& file : files) {
        SetEntry row;
        row.path = file.source;
        row.mirror = file.mirror;
        row.kind = sniffFileKind(file.source);
        if (row.kind == FileKind::Unrecognised) {
            row.state = SetState::Skipped;
            row.sentence = kOpensWhichFiles;
        } else if (row.kind == FileKind::Unreadable) {
            row.state = SetState::Failed;
            row.sentence = kFileCantBeFoundOrRead;
        }
        app.set.entries.push_back(std::move(row));
    }
    for (const BatchProblem& problem : problems) {
        SetEntry row;
        row.path = problem.path;
        row.state = SetState::Failed;
        row.sentence = problem.failure.sentence;
        app.set.entries.push_back(std::move(row));
    }
    app.screen = Screen::Review;
    tendSetScan(app);
    updateTitle(app);
}
