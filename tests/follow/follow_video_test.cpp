#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "follow/follow_video.h"
#include "scan/scan_job.h"
#include "tests/support/paths.h"
#include "track/follow_check.h"
#include "track/frame_count.h"

namespace {

std::string videoPath(const std::string& name) { return sharedPath("testdata/videos/" + name); }

// Scans take seconds, so each file is scanned once for every test that reads it.
const ScanOutput& scanned(const std::string& name) {
    static std::map<std::string, std::unique_ptr<ScanOutput>> cache;
    std::unique_ptr<ScanOutput>& slot = cache[name];
    if (!slot) {
        slot = std::make_unique<ScanOutput>();
        JobControl job;
        Failure failure;
        EXPECT_TRUE(scanFile(videoPath(name), job, *slot, failure)) << failure.sentence;
    }
    return *slot;
}

// The listed face with the most detections.
const FaceTrack& busiestFace(const ScanResult& scan) {
    const FaceItem* best = &scan.faces.at(0);
    for (const FaceItem& item : scan.faces)
        if (item.count > best->count) best = &item;
    return scan.tracks[size_t(best->track)];
}

// Where the track was detected at frame, or null.
const Box* detectionAt(const FaceTrack& track, int32_t frame) {
    auto it = std::lower_bound(track.frames.begin(), track.frames.end(), frame);
    return it != track.frames.end() && *it == frame ? &track.boxes[size_t(it - track.frames.begin())] : nullptr;
}

struct Followed {
    bool ok = false;
    Failure failure;
    FollowResult result;
    int32_t progress = 0;
};

Followed follow(const std::string& name, int32_t frame, Box box, int32_t from, int32_t to) {
    const ScanOutput& s = scanned(name);
    FollowRequest request{videoPath(name), UserBox::Anchor{frame, box, {}, {}}, from, to};
    Followed f;
    JobControl job;
    f.ok = followVideo(request, s.scan, job, f.result, f.failure);
    f.progress = job.jobProgress.load();
    return f;
}

}  // namespace

// A box drawn on a face where the scan found it, followed a second each way,
// stays on that face: it overlaps the scan's own detections of it by more
// than half on average.
TEST(FollowVideo, StaysOnTheFaceASecondEachWay) {
    for (const char* name : {"hamilton.mp4", "signing.mp4"}) {
        SCOPED_TRACE(name);
        const ScanResult& scan = scanned(name).scan;
        ASSERT_FALSE(scan.faces.empty());
        const FaceTrack& face = busiestFace(scan);
        const int32_t second = frameCount(scan.fps);
        ASSERT_GE(face.frames.back() - face.frames.front(), 2 * second + 2) << "the face is seen long enough";
        // A second after the face first shows, so that a second each way stays in its shot.
        const size_t k0 = size_t(
            std::lower_bound(face.frames.begin(), face.frames.end(), face.frames.front() + second + 1) -
            face.frames.begin());
        const int32_t f0 = face.frames[k0];
        // Stop a second away, at anchors as the user might have placed them.
        const Followed f = follow(name, f0, face.boxes[k0], f0 - second - 1, f0 + second + 1);
        ASSERT_TRUE(f.ok) << f.failure.sentence;
        ASSERT_EQ(f.result.forward.size(), size_t(second));
        ASSERT_EQ(f.result.backward.size(), size_t(second));
        EXPECT_GT(f.progress, 900);

        double sum = 0;
        int32_t compared = 0;
        for (int32_t k = 1; k <= second; k++) {
            for (int32_t d : {1, -1}) {
                const Box* seen = detectionAt(face, f0 + d * k);
                if (!seen) continue;
                const Box& followed = d > 0 ? f.result.forward[size_t(k - 1)] : f.result.backward[size_t(k - 1)];
                sum += boxIoU(*seen, followed);
                compared++;
            }
        }
        ASSERT_GE(compared, second);
        EXPECT_GT(sum / compared, 0.5) << compared << " frames compared";
    }
}

TEST(FollowVideo, StopsAtSceneCutsBothWays) {
    const ScanResult& scan = scanned("scene-cut.mp4").scan;
    ASSERT_EQ(scan.frameTimes.size(), 150u);
    // The clip's own cut to the signer at frame 90, and one inside its first part at 82.
    ASSERT_NE(scan.segments[81], scan.segments[82]);
    ASSERT_NE(scan.segments[89], scan.segments[90]);
    ASSERT_EQ(scan.segments[90], scan.segments[149]);
    struct Case {
        int32_t f0;
        size_t forward, backward;  // 0: as far as the face can be followed (more than a second)
    } cases[] = {{85, 4, 3}, {100, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE("anchor on frame " + std::to_string(c.f0));
        // The largest face detected on the anchor frame.
        const Box* box = nullptr;
        for (const Region& r : scan.regions[size_t(c.f0)]) {
            const Box* seen = detectionAt(scan.tracks[size_t(r.track)], c.f0);
            if (seen && (!box || seen->y2 - seen->y1 > box->y2 - box->y1)) box = seen;
        }
        ASSERT_NE(box, nullptr);
        const Followed f = follow("scene-cut.mp4", c.f0, *box, -1, 150);
        ASSERT_TRUE(f.ok) << f.failure.sentence;
        if (c.forward) EXPECT_EQ(f.result.forward.size(), c.forward);
        else EXPECT_GT(f.result.forward.size(), 30u);
        EXPECT_EQ(f.result.backward.size(), c.backward);
    }
}
