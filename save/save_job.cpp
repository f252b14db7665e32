// save/save_job: saving a hidden copy of the opened photo or video.
#include "save/save_job.h"

#include <unistd.h>

#include <algorithm>

#include "media/file_access.h"
#include "media/photo.h"
#include "media/writer.h"
#include "save/hide_frame_step.h"
#include "save/photo_hiding.h"

// Both the target and the temporary file beside it must not lead to the opened
// file: a hard link or a symlink named ".part" would otherwise be truncated.
static bool targetIsSource(const SaveRequest& request) {
    return isSameFile(request.targetPath, request.sourcePath) ||
           isSameFile(request.targetPath + ".part", request.sourcePath);
}

bool savePhotoCopy(const SaveRequest& request, const ScanResult& scan, const RgbImage& photo, JobControl& job,
                   std::string& message) {
    message.clear();
    if (targetIsSource(request)) {
        message = kSaveOverOriginal;
        return false;
    }
    if (!probeSaveTarget(request.targetPath, message)) return false;

    job.jobProgress.store(200);
    RgbImage copy;
    EffectScratch scratch;
    hidePhotoCopy(photo, scan, request.keepVisible, request.drawn, request.effect, scratch, copy);
    job.jobProgress.store(500);
    if (job.jobCancel.load()) {
        message.clear();
        return false;
    }
    return savePhoto(copy, request.targetPath, message);
}

bool saveVideo(const SaveRequest& request, const ScanResult& scan, JobControl& job, std::string& message) {
    message.clear();
    if (targetIsSource(request)) {
        message = kSaveOverOriginal;
        return false;
    }
    if (!probeSaveTarget(request.targetPath, message)) return false;
    job.jobTotal.store(int64_t(scan.frameTimes.size()));

    HideFrameState hiding;
    int64_t framesDone = 0;
    bool outOfMemory = false;

    auto onFrame = [&](Yuv& frame, int64_t time) {
        // After a failure writing on would save faces unhidden: the progress callback stops the copy.
        if (!outOfMemory)
            outOfMemory =
                !hideFacesInFrame(frame, time, scan, request.keepVisible, request.drawn, request.effect, hiding);
        job.jobDone.store(++framesDone);
    };
    auto onProgress = [&](double fraction) {
        job.jobProgress.store(int32_t(std::min(999.0, fraction * 1000)));
        return !job.jobCancel.load() && !outOfMemory;
    };
    auto onSecondPass = [&] {
        framesDone = 0;
        startNextPass(job);
    };

    const std::string temporary = request.targetPath + ".part";
    const bool written = writeVideo(request.sourcePath, temporary, {onFrame, onProgress, onSecondPass}, message);
    if (!written || job.jobCancel.load() || outOfMemory) {
        unlink(temporary.c_str());
        if (outOfMemory) {
            message = kSaveOutOfMemory;
        } else if (job.jobCancel.load()) {
            message.clear();
        } else if (message.empty()) {
            message = "Something went wrong.";
        }
        return false;
    }
    return replaceFile(temporary, request.targetPath, message);
}

bool saveCopy(const SaveRequest& request, const ScanResult& scan, const RgbImage& photo, JobControl& job,
              std::string& message) {
    if (request.isPhoto) return savePhotoCopy(request, scan, photo, job, message);
    return saveVideo(request, scan, job, message);
}
