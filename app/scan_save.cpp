// app/scan_save: starts the scan and save jobs from the window (interface
// thread). The bodies are the core's (scan/scan_job, save/save_job); a scan's
// output waits in the job's own record until finishJob moves it into the App.
#include "app/scan_save.h"

#include <memory>
#include <string>
#include <utility>

#include "app/jobs.h"
#include "save/save_job.h"
#include "scan/scan_job.h"

void startScan(App& app) {
    app.scan = ScanResult();
    app.videoInfo = VideoInfo();
    app.photo = RgbImage();
    app.photoColour = PhotoColour();
    app.previewWidth = app.previewHeight = 0;
    app.previewPixels.clear();
    app.videoNotes.clear();
    app.previewStartTime = 0;
    auto out = std::make_shared<ScanOutput>();
    runJob(
        app,
        [path = app.openedPath, out](JobControl& job, Failure& failure) {
            return scanFile(path, job, *out, failure);
        },
        [out](App& app) {
            app.scan = std::move(out->scan);
            app.videoInfo = std::move(out->videoInfo);
            app.photo = std::move(out->photo);
            app.photoColour = std::move(out->photoColour);
            app.previewWidth = out->previewWidth;
            app.previewHeight = out->previewHeight;
            app.previewPixels = std::move(out->previewPixels);
            app.previewStartTime = out->previewStartTime;
            app.videoNotes = std::move(out->videoNotes);
        });
}

void startSave(App& app, const std::vector<Drawn>& drawn) {
    SaveRequest request{app.openedPath, app.savePath, app.keepVisible, drawn, app.effect, app.scan.isPhoto != 0,
                        app.photoColour};
    // The scan result and the photo stay read-only until the next scan, which
    // cannot start while this job runs, so the body reads them in place.
    runJob(app, [request = std::move(request), &scan = app.scan, &photo = app.photo](JobControl& job,
                                                                                   Failure& failure) {
        return saveCopy(request, scan, photo, job, failure);
    });
}
