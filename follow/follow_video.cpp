// The follow job's body (job thread).
#include "follow/follow_video.h"

#include <algorithm>
#include <cstring>

#include "media/reader.h"
#include "track/box_tracker.h"
#include "track/follow_check.h"
#include "track/frame_count.h"
#include "track/frame_orientation.h"
#include "track/nearest_frame.h"

namespace {

// Luma copies of one chunk are kept under this many bytes (but at least 4 frames).
constexpr double kChunkBytes = 1.28e8;

// State shared by the forward and backward passes, so that recorded and total give one progress
// count across both.
struct Following {
    const ScanResult& scan;
    JobControl& job;
    FollowResult& result;
    int32_t f0 = 0;
    int32_t width = 0, height = 0;  // decoded frame
    int64_t total = 1;              // boxes expected, for progress
    int64_t recorded = 0;

    // A frame without an entry counts as segment 0, so with an empty segment list no frame ever
    // differs from the anchor's and no cut ends the following.
    uint32_t segment(int32_t i) const {
        return i >= 0 && size_t(i) < scan.segments.size() ? scan.segments[size_t(i)] : 0;
    }

    // Appends the tracker's box, upright, until `boxes` reaches `count` (a frame
    // the reader skipped repeats the box).
    void record(std::vector<Box>& boxes, size_t count, const Box& inFrame) {
        const Box upright = frameToDisplay(inFrame, scan.rotation, width, height);
        // count is the distance from the anchor, which keeps each index tied to its frame. With
        // the anchor at 10 and boxes for 11 and 12, a box for frame 15 gives count 5 and is pushed
        // three times, for 13, 14 and 15.
        while (boxes.size() < count) {
            boxes.push_back(upright);
            recorded++;
            job.jobProgress.store((int32_t)std::min<int64_t>(999, recorded * 1000 / total));
        }
    }
};

// Wraps rows stored without padding, so the stride equals the width. The plane only points into
// bytes, which must stay alive and unresized while it is used.
YuvPlane packedPlane(std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
    return YuvPlane{bytes.data(), width, height, width, 1};
}

}  // namespace

bool followVideo(const FollowRequest& request, const ScanResult& scan, JobControl& job, FollowResult& result,
                 Failure& failure) {
    const std::vector<int64_t>& times = scan.frameTimes;
    const int32_t n = (int32_t)times.size();
    const int32_t f0 = request.anchor.frame;
    if (f0 < 0 || f0 >= n) return true;

    VideoInfo info;
    ReaderPtr reader = openVideo(request.path, info, failure);
    if (!reader) return false;
    Yuv frame;
    int64_t time = 0;
    if (f0 > 0 && !seek(*reader, times[size_t(f0)], failure)) return false;
    if (read(*reader, frame, time, failure) != ReadOutcome::Frame) return false;

    Following f{scan, job, result};
    f.f0 = f0;
    f.width = frame.width;
    f.height = frame.height;
    const uint32_t anchorSegment = f.segment(f0);

    BoxTracker tracker;
    // A box the tracker can't start on is a normal end with empty results, not a failure.
    if (!trackerInit(tracker, frame.planes[0], displayToFrame(request.anchor.box, scan.rotation, f.width, f.height)))
        return true;
    // Both limits scale with the frame rate but have a floor for slow videos: at 5 fps, 0.3
    // seconds is only 1.5 frames, so 3 is used.
    tracker.maxMisses = std::max(3, frameCount(0.3 * scan.fps));
    tracker.maxUncertain = std::max(10, frameCount(2 * scan.fps));

    FollowCheck check;
    check.scan = &scan;
    check.frameWidth = f.width;
    check.frameHeight = f.height;
    check.lookBack = std::max(2, frameCount(2 * scan.fps));
    check.anchorFrame = f0;
    check.anchorBox = request.anchor.box;
    check.forward = &result.forward;
    check.backward = &result.backward;
    if (size_t(f0) < scan.regions.size())
        for (const Region& r : scan.regions[size_t(f0)])
            if (boxIoU(r.box, request.anchor.box) >= 0.3f) check.ignore.push_back(r.track);
    // The tracker holds a reference to check, so setting cur or direction below takes effect at
    // the next step, and check must outlive the tracker and its copies.
    tracker.check = [&check](const Box& match) { return followCheck(check, match); };
    // Copied only after the limits and the check are set, so the backward pass starts with the
    // same setup and the anchor's own state.
    const BoxTracker pristine = tracker;

    // Frames strictly between from and to, less the anchor itself: from -1 and to 100 leave 99.
    const int64_t span = (int64_t)std::min(request.to, n) - request.from - 2;
    f.total = span >= 2 ? span : 1;

    // Forwards, straight through the decoder.
    const int32_t forwardEnd = std::min(request.to, n);
    int32_t last = f0;
    check.direction = 1;
    while (!job.jobCancel.load()) {
        const ReadOutcome got = read(*reader, frame, time, failure);
        if (got == ReadOutcome::Error) return false;
        if (got == ReadOutcome::End) break;
        const int32_t i = nearestFrame(times, time);
        // Several decoded times can map to one frame; only a frame past the last one tracked moves
        // the tracker.
        if (i <= last) continue;
        if (i >= forwardEnd || f.segment(i) != anchorSegment || frame.width != f.width || frame.height != f.height)
            break;
        check.cur = i;
        const bool goOn = trackerStep(tracker, frame.planes[0]);
        // Recorded before goOn is tested, so the step that ends the pass still leaves its box.
        f.record(result.forward, size_t(i - f0), tracker.box);
        last = i;
        if (!goOn) break;
    }

    // Backwards: decode a chunk forwards, keep its luma planes, track them in reverse.
    if (request.from < f0 - 1 && !job.jobCancel.load()) {
        // The forward pass has moved the tracker away from the anchor and may have left conflicts,
        // so both are reset before turning round.
        tracker = pristine;
        check.conflicts.clear();
        check.direction = -1;
        // 3840 x 2160 luma fits 15 times into the limit, so a chunk is 15 frames unless a second
        // of video is shorter. Very large frames still get 4, even past the limit.
        const int64_t fit = (int64_t)(kChunkBytes / (double(f.width) * double(f.height)));
        const int32_t chunk = fit < 4 ? 4 : (int32_t)std::min<int64_t>(fit, std::max(4, frameCount(scan.fps)));
        std::vector<std::vector<uint8_t>> planes((size_t)chunk);
        std::vector<int32_t> kept;
        int32_t upper = f0;
        bool going = true;
        while (going && !job.jobCancel.load()) {
            // A chunk covers lo up to but not including upper. With the anchor at 100, chunks of
            // 15 and from at 80, the first holds 85 to 99 and the second 81 to 84.
            const int32_t lo = std::max(upper - chunk, request.from + 1);
            if (!seek(*reader, times[size_t(lo)], failure)) return false;
            kept.clear();
            for (;;) {
                const ReadOutcome got = read(*reader, frame, time, failure);
                if (got == ReadOutcome::Error) return false;
                if (got == ReadOutcome::End) break;
                const int32_t i = nearestFrame(times, time);
                if (i >= upper) break;
                const YuvPlane& y = frame.planes[0];
                // Frames decoded ahead of lo are passed over, as are repeats. The kept indices
                // therefore rise strictly, which the reverse walk relies on, and kept never
                // outgrows planes.
                if (i < lo || (!kept.empty() && i <= kept.back()) || frame.width != f.width ||
                    frame.height != f.height || y.step != 1 || kept.size() >= planes.size())
                    continue;
                // The next read reuses frame, so its luma has to be copied. Rows are packed to the
                // width, as packedPlane expects, and the buffers serve again for the next chunk.
                std::vector<uint8_t>& copy = planes[kept.size()];
                copy.resize(size_t(f.width) * size_t(f.height));
                for (int32_t row = 0; row < f.height; row++)
                    std::memcpy(copy.data() + size_t(row) * size_t(f.width), y.data + size_t(row) * size_t(y.stride),
                                size_t(f.width));
                kept.push_back(i);
            }
            // Without a single usable frame the tracker has nothing to step on, so the backward
            // pass ends with what it has.
            if (kept.empty()) break;
            for (size_t k = kept.size(); k-- > 0;) {
                const int32_t i = kept[k];
                if (job.jobCancel.load() || f.segment(i) != anchorSegment) {
                    going = false;
                    break;
                }
                check.cur = i;
                const bool goOn = trackerStep(tracker, packedPlane(planes[k], f.width, f.height));
                f.record(result.backward, size_t(f0 - i), tracker.box);
                if (!goOn) {
                    going = false;
                    break;
                }
            }
            // Goes on only while frames remain between from and lo; the tracker keeps its state
            // from one chunk to the next.
            if (going && request.from < lo - 1) {
                upper = lo;
            } else {
                going = false;
            }
        }
    }
    // After a stop the boxes recorded so far stay in result, although the answer is false.
    return !job.jobCancel.load();
}
