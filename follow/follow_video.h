#pragma once
// follow/follow_video: the follow job. Opens the video again, finds the frame a
// box was placed on, and follows the face under it frame by frame with the box
// tracker: forwards until the next anchor (or a scene cut, the end, or the face
// is lost), then backwards down to the previous one, decoding forwards in
// chunks of luma copies and tracking each chunk in reverse. Runs on the job
// thread; reads the scan result (read-only after the scan) and writes only its
// own result, which the interface moves into the box's anchor when the job ended.
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/job_control.h"
#include "track/scan_result.h"
#include "track/user_box.h"

struct FollowRequest {
    std::string path;          // the opened video
    UserBox::Anchor anchor;    // frame and box; what it followed before is ignored
    int32_t from = -1;         // following backwards stops above this frame
    int32_t to = 0;            // following forwards stops below this frame
};

// What following found, upright: forward[k] is frame anchor + 1 + k, backward[k]
// frame anchor - 1 - k. Partial after a failure or a stop.
struct FollowResult {
    std::vector<Box> forward;
    std::vector<Box> backward;
};

// The follow job's body. jobCancel is Stop; progress is in thousandths. True
// when following ended normally (including a box that can't be followed at all);
// false with the reader's failure, with an empty failure after a stop.
bool followVideo(const FollowRequest& request, const ScanResult& scan, JobControl& job, FollowResult& result,
                 Failure& failure);
