#pragma once
// scan/frame_feed: the frames a video scan lists, in order. Above the search's rate
// (60 fps and up) the scan searches only some frames; a frame that no other frame
// refers to and that the listing rule would not search is left undecoded and
// listed by its time alone. Where the listing needs such a frame's picture after
// all (the decoded frames around it lie in different scenes, or the rule would
// search it, or it ends the video), the run of undecoded frames is decoded again by
// a second reader of the same file, so the frames searched and the scene cuts are
// those of decoding every frame. A lone undecoded frame unlike both of its
// neighbours (a flash) is the exception: it is not seen as two cuts.
// Runs on the scan's job thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/yuv.h"
#include "media/reader.h"
#include "scan/frame_sampler.h"

struct FeedFrame {
    int64_t time = 0;
    Yuv frame;  // no planes: not decoded
};

struct FrameFeed {
    Reader* reader = nullptr;                   // the scan's, which leaves frames out
    std::string path;                           // for the second reader
    const FrameSampler* sampler = nullptr;      // the scan's listing state
    const std::vector<int64_t>* listed = nullptr;  // the scan's frame times so far
    const std::atomic<bool>* stop = nullptr;    // ends a seek of the second reader
    ReaderPtr second;                           // opened on the first run decoded again
    bool secondRead = false;                    // the second reader has given a frame,
    int64_t secondAt = 0;                       // of this time
    std::vector<int64_t> upcoming;              // times of frames read and not yet listed, rising
    std::vector<int64_t> leftOut;               // undecoded since the last decoded frame
    std::deque<FeedFrame> ready;                // to hand out before reading on
    int64_t decoded = 0;                        // frames decoded, by either reader
    int64_t decodedAgain = 0;                   // of those, by the second reader
};

// Starts leaving frames out on the feed's reader; the feed must stay where it is.
void startLeavingOut(FrameFeed& feed);
// Decodes every frame again from here on (the review's still is read after the scan).
void stopLeavingOut(FrameFeed& feed);

// The next frame in time into frame (without planes when it was not decoded) and
// its time: 1, 0 at the end, -1 on an error with why (or with none when stop ended
// a seek).
int nextFeedFrame(FrameFeed& feed, Yuv& frame, int64_t& time, Failure& failure);

// Whether a frame the feed handed out was decoded.
inline bool decodedFrame(const Yuv& frame) {
    return frame.planes[0].data != nullptr;
}
