#pragma once
// scan/video_scan: the decode-and-detect pipeline of a video scan. The job thread
// decodes frames in order and hands the ones to be searched to a pool of workers;
// finished frames come back in submission order, so whatever consumes them (track
// linking, thumbnails) sees frames strictly in sequence even though workers finish
// out of order. At most 2n - 1 searched frames wait beyond the one being handed
// back, which keeps n workers busy while bounding the decoded frames in memory to
// about 2n. The pipeline owns its workers and the pooled frames.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/detection.h"
#include "base/failure.h"
#include "base/yuv.h"

// One searched frame on its way through the pipeline. Jobs are pooled: a reused
// job keeps the capacity of its frame, detections and picture.
struct DetJob {
    int32_t frameIndex = 0;              // index in the scan's frame list
    int64_t time = 0;                    // presentation time, 100 ns
    Yuv frame;                           // the decoded frame, owned by the job
    std::vector<Detection> detections;   // merged, in full-size upright pixels
    std::vector<uint8_t> picture;        // B, G, R detector picture of the last size searched
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    float pictureScale = 1.0f;           // picture pixels per full-size pixel
    bool allScales = true;               // search at every detector size
    bool turned = false;                 // search the picture turned a quarter turn each way too
    bool done = false;                   // a worker finished it (guarded by the pipeline's mutex)
    bool failed = false;                 // the search threw
};

// Decodes the next frame into frame and its time: 1 for a frame, 0 at the end, -1
// on an error, with why.
using FrameSource = std::function<int(Yuv& frame, int64_t& time, Failure& failure)>;
// Lists a decoded frame; returns its index when it is to be searched, else -1,
// and how: at every size, and turned each way too.
using OnFrame = std::function<int32_t(int64_t time, const Yuv& frame, bool& allScales, bool& turned)>;
// Searches one job's frame, on a worker thread: fills its detections and picture.
using SearchFrame = std::function<void(DetJob& job)>;
// Consumes a finished job on the job thread, in frame order.
using OnDetJob = std::function<void(DetJob& job)>;

// Runs the pipeline with the given number of workers until the source ends, fails
// or cancel is set (then jobs not yet handed back are dropped; the result is still
// true and the caller looks at cancel). False with the reader's failure on a read error, or
// with the out-of-memory sentence when a search threw. Workers are joined on every
// path, also when onFrame or onDetJob throw, which passes on to the caller.
bool detectVideo(const FrameSource& source, int32_t workers, const OnFrame& onFrame, const SearchFrame& search,
                 const OnDetJob& onDetJob, const std::atomic<bool>& cancel, Failure& failure);
