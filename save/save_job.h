#pragma once
// save/save_job: the work behind saving a copy. Refuses to write over the opened
// file (however its path is written), checks that the target can be written, hides
// the faces in every frame or in the photo with the chosen effect, and writes an
// unnamed copy beside the target that takes its place only when complete
// (media/save_target). A stop, a failure or a memory shortage leaves nothing and
// any old target untouched; a photo's save sees a stop within moments, in its
// hiding and in its encoding. A video is read only if it is still the file its
// scan read. Runs on the job thread with copies of the user's choices; the scan
// result and the photo are only read.
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/job_control.h"
#include "base/rgb_image.h"
#include "effects/effect.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "track/drawn.h"
#include "track/scan_result.h"

// The user's choices, copied when the save starts.
struct SaveRequest {
    std::string sourcePath;             // the opened file
    std::string targetPath;             // the copy to write
    std::vector<uint8_t> keepVisible;   // one byte per face track: nonzero keeps it visible
    std::vector<Drawn> drawn;           // the user's boxes, per scanned frame
    Effect effect = Effect::Blur;
    bool isPhoto = false;
    PhotoColour photoColour{};          // photos: the colour description the scan found, for the copy
    FileStamp sourceStamp{};            // a video as its scan read it (VideoInfo::file); unknown: as it is now
};

// The save job's body. jobCancel is the stop request; progress is in thousandths
// (below 1000), done/total count frames. False with why on failure, with an empty
// failure after a stop.
bool saveCopy(const SaveRequest& request, const ScanResult& scan, const RgbImage& photo, JobControl& job,
              Failure& failure);

// The photo and video halves of saveCopy; the checks of the target are theirs.
bool savePhotoCopy(const SaveRequest& request, const ScanResult& scan, const RgbImage& photo, JobControl& job,
                   Failure& failure);
bool saveVideo(const SaveRequest& request, const ScanResult& scan, JobControl& job, Failure& failure);
