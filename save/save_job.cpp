// save/save_job: saving a hidden copy of the opened photo or video.
#include "save/save_job.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "base/sentences.h"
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
                   Failure& failure) {
    failure = Failure();
    if (targetIsSource(request)) {
        fail(failure, kSaveOverOriginal);
        return false;
    }
    if (!probeSaveTarget(request.targetPath, failure)) return false;

    job.jobProgress.store(200);
    RgbImage copy;
    EffectScratch scratch;
    if (!hidePhotoCopy(photo, scan, request.keepVisible, request.drawn, request.effect, scratch, copy, &job.jobCancel))
        return false;
    job.jobProgress.store(500);
    return savePhoto(copy, request.targetPath, request.photoColour, job.jobCancel, failure);
}

// The video save up to the moved file; `temporary` is named before anything is
// written to it, so whoever catches a memory shortage knows what to delete.
static bool writeHiddenVideo(const SaveRequest& request, const ScanResult& scan, JobControl& job,
                             std::string& temporary, Failure& failure) {
    if (targetIsSource(request)) {
        fail(failure, kSaveOverOriginal);
        return false;
    }
    if (!probeSaveTarget(request.targetPath, failure)) return false;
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

    temporary = request.targetPath + ".part";
    const bool written = writeVideo(request.sourcePath, temporary, {onFrame, onProgress}, failure);
    if (!written || job.jobCancel.load() || outOfMemory) {
        unlink(temporary.c_str());
        if (outOfMemory) {
            fail(failure, kSaveOutOfMemory);
        } else if (job.jobCancel.load()) {
            failure = Failure();
        } else if (failure.sentence.empty()) {
            fail(failure, kSomethingWentWrong);
        }
        return false;
    }
    return replaceFile(temporary, request.targetPath, failure);
}

bool saveVideo(const SaveRequest& request, const ScanResult& scan, JobControl& job, Failure& failure) {
    failure = Failure();
    std::string temporary;
    try {
        return writeHiddenVideo(request, scan, job, temporary, failure);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the frame step (in the writer's reader, its queues):
        // the copy is unfinished, and saying so is the save's to do.
        if (!temporary.empty()) unlink(temporary.c_str());
        fail(failure, kSaveOutOfMemory);
        return false;
    }
}

bool saveCopy(const SaveRequest& request, const ScanResult& scan, const RgbImage& photo, JobControl& job,
              Failure& failure) {
    if (request.isPhoto) return savePhotoCopy(request, scan, photo, job, failure);
    return saveVideo(request, scan, job, failure);
}
