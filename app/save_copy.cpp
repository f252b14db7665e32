// app/save_copy: the checks between a chosen name and the save job.
#include "app/save_copy.h"

#include <sys/stat.h>

#include "app/jobs.h"
#include "app/scan_save.h"
#include "base/sentences.h"
#include "save/save_job.h"

// Anything but a folder counts as something the copy would replace; the
// question is asked before the file is even opened.
static bool somethingIsThere(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

static void startSaveTo(App& app, const std::string& target) {
    app.replacePath.clear();
    app.savePath = target;
    app.playing.store(false);
    stopPlayer(app);
    app.seekRequest.store(-1);
    app.screen = Screen::Saving;
    startSave(app, app.hideDrawn);
}

void saveCopyAs(App& app, const std::string& path, bool fromDialog) {
    const std::string target = fixSaveExtension(path, app.openedKind);
    if (isSameFile(target, app.openedPath)) {
        showError(app, kChooseAnotherName, kSaveOverOriginal, Screen::Review);
        return;
    }
    const bool dialogAsked = fromDialog && target == path;
    if (!dialogAsked && somethingIsThere(target)) {
        app.replacePath = target;
        return;
    }
    startSaveTo(app, target);
}

void answerReplace(App& app, bool replace) {
    const std::string target = app.replacePath;
    app.replacePath.clear();
    if (replace && !target.empty() && app.screen == Screen::Review && app.jobState.load() != JobState::Running)
        startSaveTo(app, target);
}
