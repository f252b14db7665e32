#pragma once
// scan/scan_job: the scan of an opened file, from its path to everything the
// review screen needs. A photo is decoded and searched once; a video is decoded
// frame by frame on the job thread while detection workers search the sampled
// frames, and the faces found are linked into tracks in frame order. Runs on the
// job thread; the result is a plain record the caller moves into its own state
// once the job has ended.
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_control.h"
#include "base/rgb_image.h"
#include "media/photo.h"
#include "media/reader.h"
#include "track/scan_result.h"

// Work counts of one scan, for measuring.
struct ScanStats {
    int64_t framesDecoded = 0;            // frames decoded (the rest were left out)
    int64_t framesDecodedAgain = 0;       // of those, decoded a second time where the listing needed them
    int64_t framesSearched = 0;           // frames handed to the detector
    int64_t framesSearchedAllSizes = 0;   // of those, searched at every detector size
    int64_t framesSearchedTurned = 0;     // of those, searched turned a quarter turn each way too
    double detectCpuSeconds = 0;          // CPU time of the detector, summed over workers
    double decodeCpuSeconds = 0;          // the rest of the process's CPU time while frames were read
    double linkCpuSeconds = 0;            // linking and thumbnails, on the job thread
    int32_t workers = 0;                  // detection workers (0 for a photo)
};

// What a scan leaves behind.
struct ScanOutput {
    ScanResult scan;
    VideoInfo videoInfo;                  // videos only
    RgbImage photo;                       // photos only: the decoded picture
    PhotoColour photoColour;              // photos only: the colour description its copy carries
    int32_t previewWidth = 0;             // the review's still, upright, faces not hidden: a photo at
    int32_t previewHeight = 0;            // most 1600 on the longer side, or a video's frame at
    std::vector<uint8_t> previewPixels;   // previewStartTime at the preview size; RGBA
    int64_t previewStartTime = 0;         // the frame the review shows first, 100 ns
    std::string videoNotes;               // warnings about the video (or the photo's colours), for the user
    ScanStats stats;
};

// How to scan. Searching for faces lying on their side is on unless measuring
// what it costs, and so is leaving undecoded the frames nothing needs
// (scan/frame_feed). The review's first still of a video costs a decode from the
// key frame before it (a stop ends it); obscurio-cli has no use for it.
struct ScanOptions {
    bool turnedSearches = true;
    bool leaveOutFrames = true;
    bool reviewStill = true;
};

// The scan job's body: tells the file's kind by its first bytes and scans it.
// jobCancel is polled; progress is in thousandths, done/total count frames.
// False with why on failure, with an empty failure when cancelled.
bool scanFile(const std::string& path, JobControl& job, ScanOutput& out, Failure& failure,
              const ScanOptions& options = {});

// The two kinds. out is expected fresh.
bool scanPhoto(const std::string& path, JobControl& job, ScanOutput& out, Failure& failure,
               const ScanOptions& options = {});
bool scanVideo(const std::string& path, JobControl& job, ScanOutput& out, Failure& failure,
               const ScanOptions& options = {});

// A photo's preview: at most 1600 pixels on the longer side, each pixel the rounded
// mean of the source rectangle it covers.
void makePhotoPreview(const RgbImage& photo, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels);

// The frame the review shows first: the first frame with the most votes, where
// every detection frame of a listed face's track counts 1000 and of any other live
// track 1.
int32_t firstReviewFrame(const ScanResult& scan);
