// app/set_scan: the background scan of a set (see set_scan.h). The scan
// thread lowers its own priority before it starts, and the detection workers
// it makes inherit it: on a machine of two cores the preview and the follow
// of the shown file get the processor first and the scan takes what is left.
#include "app/set_scan.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "base/run_job.h"
#include "media/photo.h"
#include "scan/scan_job.h"

static constexpr int kBackgroundNice = 10;

void closeSet(App& app) {
    stopSetScan(app);
    app.set.entries.clear();
    app.set.shown = -1;
    app.set.outDir.clear();
}

std::shared_ptr<const ScanOutput> slimScan(const ScanOutput& out) {
    auto slim = std::make_shared<ScanOutput>();
    slim->scan = out.scan;
    slim->videoInfo = out.videoInfo;
    slim->photoColour = out.photoColour;
    slim->previewStartTime = out.previewStartTime;
    slim->videoNotes = out.videoNotes;
    slim->stats = out.stats;
    return slim;
}

bool rebuildPictures(const std::string& path, std::shared_ptr<const ScanOutput>& scanned, Failure& failure) {
    if (!scanned->scan.isPhoto || !scanned->photo.pixels.empty()) return true;
    auto full = std::make_shared<ScanOutput>(*scanned);
    PhotoColour colour;  // the scan's own stays: the copy carries what the scan found
    if (!loadPhoto(path, full->photo, colour, failure)) return false;
    makePhotoPreview(full->photo, full->previewWidth, full->previewHeight, full->previewPixels);
    scanned = std::move(full);
    return true;
}

// The scan thread has been joined.
static void collect(App& app, JobState state) {
    FileSet& set = app.set;
    SetEntry& row = set.entries[size_t(set.scanning)];
    if (state == JobState::Done) {
        row.state = SetState::Ready;
        row.faces = int32_t(set.scanOut->scan.faces.size());
        row.file = std::make_shared<OpenedFile>();
        row.file->openedPath = row.path;
        row.file->openedKind = row.kind;
        row.file->effect = app.file.effect;
        row.file->scanned = slimScan(*set.scanOut);
    } else if (state == JobState::Failed) {
        row.state = SetState::Failed;
        row.sentence = set.scanJob.jobMessage;
    } else {
        row.state = SetState::Waiting;
    }
    set.scanOut.reset();
    set.scanning = -1;
    set.scanJob.jobState.store(JobState::Idle);
}

void tendSetScan(App& app) {
    FileSet& set = app.set;
    if (set.scanning >= 0) {
        const JobState state = set.scanJob.jobState.load(std::memory_order_acquire);
        if (state <= JobState::Running) return;
        set.scanThread.join();
        collect(app, state);
    }
    if (!isSet(set) || set.savingAll) return;
    for (size_t i = 0; i < set.entries.size(); ++i) {
        if (set.entries[i].state != SetState::Waiting) continue;
        set.scanning = int32_t(i);
        set.entries[i].state = SetState::Scanning;
        set.scanOut = std::make_shared<ScanOutput>();
        beginJob(set.scanJob);
        JobBody body = [path = set.entries[i].path, out = set.scanOut](JobControl& job, Failure& failure) {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kBackgroundNice);
            return scanFile(path, job, *out, failure);
        };
        try {
            set.scanThread = std::thread([&job = set.scanJob, body = std::move(body)] { runJobBody(body, job); });
        } catch (const std::system_error&) {
            // No thread to be had: the row says so and the next frame tries the next one.
            failJobUnrun(set.scanJob);
            collect(app, JobState::Failed);
        }
        return;
    }
}

void stopSetScan(App& app) {
    FileSet& set = app.set;
    if (set.scanning < 0) return;
    set.scanJob.jobCancel.store(true);
    set.scanThread.join();
    // A scan that finished before it saw the stop keeps what it found.
    collect(app, set.scanJob.jobState.load(std::memory_order_acquire));
}
