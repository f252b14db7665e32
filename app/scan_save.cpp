#include "app/scan_save.h"

#include <string>
#include <utility>

#include "app/jobs.h"
#include "scan/scan_job.h"
#include "save/save_job.h"

void startScan(App& app) {
    app.scan = ScanResult();
    app.videoInfo = VideoInfo();
    app.photo = RgbImage();
    app.previewWidth = app.previewHeight = 0;
    app.previewPixels.clear();
    app.videoNotes.clear();
    app.previewStartTime = 0;
    const std::string path = app.openedPath;
    runJob(app, [&app, path](std::string& message) {
        ScanOutput out;
        JobControl job = jobControl(app);
        const bool ok = scanFile(path, job, out, message);
        // The interface reads these only after it has seen the job's end.
        app.scan = std::move(out.scan);
        app.videoInfo = std::move(out.videoInfo);
        app.photo = std::move(out.photo);
        app.previewWidth = out.previewWidth;
        app.previewHeight = out.previewHeight;
        app.previewPixels = std::move(out.previewPixels);
        app.previewStartTime = out.previewStartTime;
        app.videoNotes = std::move(out.videoNotes);
        return ok;
    });
}

void startSave(App& app, const std::vector<Drawn>& drawn) {
    SaveRequest request{app.openedPath, app.savePath, app.keepVisible, drawn, app.effect, app.scan.isPhoto != 0};
    runJob(app, [&app, request = std::move(request)](std::string& message) {
        JobControl job = jobControl(app);
        return saveCopy(request, app.scan, app.photo, job, &app.jobStartMs, message);
    });
}
