// app/save_copy: the checks between a chosen name and the save job.
#include "app/save_copy.h"

#include <sys/stat.h>

#include "app/navigation.h"
#include "app/preview.h"
#include "app/save_names.h"
#include "app/scan_save.h"
#include "base/sentences.h"

// Anything but a folder counts as something the copy would replace; the
// question is asked before the file is even opened.
static bool somethingIsThere(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

static void startSaveTo(App& app, const std::string& target) {
    app.replacePath.clear();
    app.file.savePath = target;
    app.player.playing.store(false);
    stopPlayer(app);
    app.player.seekRequest.store(-1);
    app.screen = Screen::Saving;
    startSave(app);
}

void saveCopyAs(App& app, const std::string& path, bool fromDialog) {
    const std::string target = fixSaveExtension(path, app.file.openedKind);
    if (isSameFile(target, app.file.openedPath)) {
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

void answerReplace(App& app, ReplaceAnswer answer) {
    const std::string target = app.replacePath;
    app.replacePath.clear();
    if (answer == ReplaceAnswer::Replace && !target.empty() && app.screen == Screen::Review &&
        app.job.jobState.load() != JobState::Running)
        startSaveTo(app, target);
}
