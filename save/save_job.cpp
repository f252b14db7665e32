// save/save_job: saving a hidden copy of the opened photo or video.
#include "save/save_job.h"

#include <algorithm>
#include <new>

#include "base/sentences.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "media/save_target.h"
#include "media/writer.h"
#include "save/hide_frame_step.h"
#include "save/photo_hiding.h"

static bool targetIsSource(const SaveRequest& request) {
    return isSameFile(request.targetPath, request.sourcePath);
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

// The video save up to the copy put in place; an unfinished copy goes with `target`.
static bool writeHiddenVideo(const SaveRequest& request, const ScanResult& scan, JobControl& job,
                             Failure& failure) {
    if (targetIsSource(request)) {
        fail(failure, kSaveOverOriginal);
        return false;
    }
    SaveTarget target;
    if (!openSaveTarget(request.targetPath, target, failure)) return false;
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

    const bool written =
        writeVideo(request.sourcePath, request.sourceStamp, target.fd, {onFrame, onProgress}, failure);
    if (!written || job.jobCancel.load() || outOfMemory) {
        if (outOfMemory) {
            fail(failure, kSaveOutOfMemory);
        } else if (job.jobCancel.load()) {
            failure = Failure();
        } else if (failure.sentence.empty()) {
            fail(failure, kSomethingWentWrong);
        }
        return false;
    }
    return commitSaveTarget(target, failure);
}

bool saveVideo(const SaveRequest& request, const ScanResult& scan, JobControl& job, Failure& failure) {
    failure = Failure();
    try {
        return writeHiddenVideo(request, scan, job, failure);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the frame step (in the writer's reader, its queues):
        // the copy is unfinished (and gone with its target), and saying so is the save's to do.
        fail(failure, kSaveOutOfMemory);
        return false;
    }
}

bool saveCopy(const SaveRequest& request, const ScanResult& scan, const RgbImage& photo, JobControl& job,
              Failure& failure) {
    if (request.isPhoto) return savePhotoCopy(request, scan, photo, job, failure);
    return saveVideo(request, scan, job, failure);
}
