// app/scan_save: starts the scan and save jobs from the window (interface
// thread). The bodies are the core's (scan/scan_job, save/save_job); a scan's
// output waits in the job's own record until the job is collected, then moves
// into the opened file in one step.
#include "app/scan_save.h"

#include <memory>
#include <string>
#include <utility>

#include "app/job_thread.h"
#include "save/save_job.h"
#include "scan/scan_job.h"

void startScan(App& app) {
    app.file.scanned = std::make_shared<const ScanOutput>();
    auto out = std::make_shared<ScanOutput>();
    runJob(
        app,
        [path = app.file.openedPath, out](JobControl& job, Failure& failure) {
            return scanFile(path, job, *out, failure);
        },
        [out](App& app) { app.file.scanned = out; });
}

void startSave(App& app) {
    const OpenedFile& file = app.file;
    SaveRequest request{file.openedPath,  file.savePath, file.keepVisible, drawnBoxes(file.userBoxes),
                        file.effect,      isPhoto(file),  file.scanned->photoColour, file.scanned->videoInfo.file};
    // The body holds its own share of the scan's output, which nothing changes; a
    // video is saved only from the very file the scan read.
    runJob(app, [request = std::move(request), scanned = file.scanned](JobControl& job, Failure& failure) {
        return saveCopy(request, scanned->scan, scanned->photo, job, failure);
    });
}
