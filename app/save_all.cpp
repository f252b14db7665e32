// app/save_all: Save all's checks, its job body and the hand-over of what it
// did (see save_all.h). The body works on a snapshot of the rows taken when it
// starts, so the rows are the interface thread's throughout; a file's result
// reaches its row when the job is collected. A stop leaves the file being
// written as the save job leaves any stopped save (nothing half-written) and
// the files after it as they were.
#include "app/save_all.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <utility>

#include "app/job_thread.h"
#include "app/navigation.h"
#include "app/preview.h"
#include "app/save_names.h"
#include "app/set_scan.h"
#include "app/title.h"
#include "base/sentences.h"
#include "media/photo.h"
#include "save/batch_files.h"
#include "save/save_job.h"
#include "scan/scan_job.h"
#include "track/user_box.h"

namespace {

// One file to write, as the body sees it.
struct SaveTask {
    // Index into set.entries, by which the result finds its way back to its row.
    int32_t row = 0;
    BatchFile file;
    SaveRequest request;                            // choices; targetPath is the body's to fill
    std::shared_ptr<const ScanOutput> scanned;      // null: scan first
};

// What the body did with one task; untouched when it never got to it.
struct TaskResult {
    SetState state = SetState::Waiting;             // Waiting: not reached
    std::string sentence;
    std::string savedPath;
    std::shared_ptr<const ScanOutput> scanned;      // a scan the body made, slimmed
};

using Identity = std::pair<uint64_t, uint64_t>;

// Device and inode together name the file itself, so two spellings of a path, a symbolic link or a
// hard link to one file compare equal where the path strings would not.
Identity identity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {0, 0};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// Writes one task's copy; false with why. The stop leaves failure empty.
bool saveTask(SaveTask& task, const std::string& outDir, const std::set<Identity>& sources,
              std::set<std::string>& taken, JobControl& job, TaskResult& result, Failure& failure) {
    std::shared_ptr<const ScanOutput> scanned = task.scanned;
    if (!scanned) {
        auto out = std::make_shared<ScanOutput>();
        ScanOptions options;
        options.reviewStill = false;
        if (!scanFile(task.file.source, job, *out, failure, options)) return false;
        scanned = out;
        // The full output serves this save and a slimmed copy goes back to the row. It is set
        // before anything is written, so a save that fails later still hands over its scan.
        result.scanned = slimScan(*out);
        // The track count is known only now. One 0 per track hides every face: three tracks give
        // {0, 0, 0}.
        task.request.keepVisible.assign(out->scan.tracks.size(), 0);
    } else if (!rebuildPictures(task.file.source, scanned, failure)) {
        return false;
    }
    job.jobProgress.store(0);
    task.request.isPhoto = scanned->scan.isPhoto != 0;
    task.request.photoColour = scanned->photoColour;
    const FileKind kind = task.request.isPhoto ? sniffFileKind(task.file.source) : FileKind::Video;
    task.request.targetPath = batchTarget(outDir, task.file, kind, taken);
    const std::filesystem::path folder = std::filesystem::path(task.request.targetPath).parent_path();
    std::error_code error;
    // The target may lie in a mirrored subfolder that does not exist yet. A folder already there
    // is no error, and with the error code argument a failure is reported here instead of thrown.
    std::filesystem::create_directories(folder, error);
    if (error) {
        failure = Failure{sentenceWith(kFolderCantBeMade, folder.string()), "mkdir", error.value()};
        return false;
    }
    // Must stay ahead of saveCopy. The target is looked up among the sources of the whole set,
    // because a copy of one file could land on another one.
    if (sources.count(identity(task.request.targetPath))) {
        failure = Failure{sentenceWith(kCopyWouldReplaceASource, task.request.targetPath)};
        return false;
    }
    if (!saveCopy(task.request, scanned->scan, scanned->photo, job, failure)) return false;
    result.savedPath = task.request.targetPath;
    return true;
}

}  // namespace

int32_t setCount(const App& app, SetState state) {
    int32_t n = 0;
    for (const SetEntry& row : app.set.entries) n += row.state == state;
    return n;
}

// Runs in three steps: checks and a snapshot of the rows, then stopping the background scan and
// the player, then the job. The early returns all lie in the first step, so a refused request
// leaves the scan, the player and the set as they were.
void saveAllTo(App& app, const std::string& typed) {
    FileSet& set = app.set;
    if (!isSet(set) || app.screen != Screen::Review || app.job.jobState.load() == JobState::Running) return;
    const std::string folder = expandTypedPath(typed);
    if (folder.empty()) return;
    std::vector<SaveTask> tasks;
    std::set<Identity> sources;
    for (size_t i = 0; i < set.entries.size(); ++i) {
        const SetEntry& row = set.entries[i];
        // Comes before the state test below, so files that get no task, such as those already
        // saved, are protected from being overwritten too.
        if (row.kind != FileKind::Unreadable && row.kind != FileKind::Unrecognised) sources.insert(identity(row.path));
        // Relies on the order of SetState: a state placed after Ready gets no task.
        if (row.state > SetState::Ready) continue;
        SaveTask task;
        task.row = int32_t(i);
        task.file = BatchFile{row.path, row.mirror};
        if (besideOriginal(folder, task.file)) {
            showError(app, kCouldntSaveTitle, sentenceWith(kCopiesBesideOriginals, row.path), Screen::Review);
            return;
        }
        const bool shown = int32_t(i) == set.shown;
        // The shown file's record lives in app.file, as showSetFile empties its row. A row that
        // was scanned but never reviewed has no choices of its own, so file stays null and the
        // defaults below apply.
        const OpenedFile* file = shown ? &app.file : row.reviewed ? row.file.get() : nullptr;
        task.request.sourcePath = row.path;
        // The current effect is the default; a file with its own choices replaces it below.
        task.request.effect = app.file.effect;
        if (row.file || shown) task.scanned = shown ? app.file.scanned : row.file->scanned;
        if (file) {
            task.request.keepVisible = file->keepVisible;
            task.request.drawn = drawnBoxes(file->userBoxes);
            task.request.effect = file->effect;
        } else if (task.scanned) {
            task.request.keepVisible.assign(task.scanned->scan.tracks.size(), 0);
        }
        tasks.push_back(std::move(task));
    }
    stopSetScan(app);
    // A scan that ended while it was being stopped: its output is newer than the snapshot.
    for (SaveTask& task : tasks) {
        const SetEntry& row = set.entries[size_t(task.row)];
        if (!task.scanned && row.file) {
            task.scanned = row.file->scanned;
            task.request.keepVisible.assign(task.scanned->scan.tracks.size(), 0);
        }
    }
    set.outDir = folder;
    set.savingAll = true;
    set.savingEntry.store(tasks.empty() ? -1 : tasks.front().row);
    // Playback is paused and the thread joined first; then a pending seek is dropped, so the next
    // player does not start with an old request.
    app.player.playing.store(false);
    stopPlayer(app);
    app.player.seekRequest.store(-1);
    app.screen = Screen::Saving;

    // Copied out before the tasks are moved into the job body, because the collecting step needs
    // the row numbers too.
    std::vector<int32_t> rows;
    for (const SaveTask& task : tasks) rows.push_back(task.row);
    // Shared by both lambdas: the body fills entry k for task k, and the collecting step reads it
    // by the same index. Sized here, so the body never grows it.
    auto results = std::make_shared<std::vector<TaskResult>>(tasks.size());
    // The body reports the current row through this atomic and touches nothing else of the set.
    std::atomic<int32_t>* at = &set.savingEntry;
    runJob(
        app,
        [tasks = std::move(tasks), results, folder, sources = std::move(sources), at](JobControl& job,
                                                                                      Failure& failure) mutable {
            // One set for the whole run, so batchTarget is given the same record for each file.
            std::set<std::string> taken;
            for (size_t k = 0; k < tasks.size(); ++k) {
                if (job.jobCancel.load()) return false;
                job.jobProgress.store(0);
                at->store(tasks[k].row);
                TaskResult& result = (*results)[k];
                Failure why;
                if (saveTask(tasks[k], folder, sources, taken, job, result, why)) {
                    result.state = SetState::Saved;
                } else if (job.jobCancel.load() && why.sentence.empty()) {
                    // An empty sentence tells a stop from a real failure that happened while
                    // stopping. The task's result stays Waiting.
                    return false;
                } else {
                    // A failed file does not end the run; the loop goes on with the next one.
                    result.state = SetState::Failed;
                    result.sentence = why.sentence.empty() ? kSomethingWentWrong : why.sentence;
                }
            }
            // Failures of single files are kept in their results, so the job as a whole still ends
            // as a success.
            failure = Failure{};
            return true;
        },
        [results, rows = std::move(rows)](App& app) {
            FileSet& set = app.set;
            set.savingAll = false;
            set.savingEntry.store(-1);
            for (size_t k = 0; k < rows.size(); ++k) {
                SetEntry& row = set.entries[size_t(rows[k])];
                const TaskResult& result = (*results)[k];
                // Only a scan made by the body is taken over, and only where the row has no record
                // yet. The shown row is left out because its record is in app.file.
                if (result.scanned && !row.file && rows[k] != set.shown) {
                    row.file = std::make_shared<OpenedFile>();
                    row.file->openedPath = row.path;
                    row.file->openedKind = row.kind;
                    row.file->effect = app.file.effect;
                    row.file->scanned = result.scanned;
                    row.faces = int32_t(result.scanned->scan.faces.size());
                    // Provisional: a Saved or Failed result replaces it just below. The row's
                    // reviewed flag is not set, so showSetFile still fills in the first choices
                    // when the file comes up.
                    row.state = SetState::Ready;
                }
                if (result.state == SetState::Saved) {
                    row.state = SetState::Saved;
                    row.savedPath = result.savedPath;
                } else if (result.state == SetState::Failed) {
                    row.state = SetState::Failed;
                    row.sentence = result.sentence;
                }
            }
        });
}
