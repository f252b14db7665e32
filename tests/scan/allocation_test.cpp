// A scan allocates nothing per frame once it runs: scanning the same still face
// for four times as long adds no more allocations than the lists that grow with
// the frame count need. Counted by replacing the global allocation functions of
// this test program, over every thread of the scan (decoding, the workers'
// searches, linking).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/job_control.h"
#include "scan/scan_job.h"
#include "tests/support/allocations.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

// A video of one photo held still for the given seconds at 30 frames a second.
static std::string stillVideo(const std::string& dir, int seconds) {
    const std::string path = dir + "/still-" + std::to_string(seconds) + "s.mp4";
    const std::string make = "ffmpeg -nostdin -v error -y -loop 1 -framerate 30 -i " +
                             shellQuoted(sharedPath("testdata/photos/obama.jpg")) + " -t " + std::to_string(seconds) +
                             " -vf scale=640:-2,format=yuv420p -c:v libx264 -preset ultrafast -g 60 " +
                             shellQuoted(path);
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    return path;
}

struct CountedScan {
    long allocations = 0;
    int64_t frames = 0;
    size_t faces = 0;
};

static CountedScan countedScan(const std::string& path) {
    JobControl job;
    ScanOutput out;
    Failure failure;
    const long before = allocationCount();
    EXPECT_TRUE(scanFile(path, job, out, failure)) << failure.sentence;
    return {allocationCount() - before, out.stats.framesDecoded, out.scan.faces.size()};
}

TEST(ScanAllocations, FramesBeyondTheFirstSecondsAllocateNothing) {
    const std::string dir = freshTempDir("scan_allocations");
    const CountedScan shorter = countedScan(stillVideo(dir, 2));
    const CountedScan longer = countedScan(stillVideo(dir, 8));
    ASSERT_EQ(shorter.frames, 60);
    ASSERT_EQ(longer.frames, 240);
    ASSERT_EQ(shorter.faces, 1u);  // the same single track in both
    ASSERT_EQ(longer.faces, 1u);
    EXPECT_GT(shorter.allocations, 40);  // the counter counts
    // The lists kept per frame (times, scene numbers, the track's boxes) double a
    // few more times; one allocation per frame is 180 more, per searched frame 90,
    // per turned search 30.
    EXPECT_LT(longer.allocations - shorter.allocations, 20)
        << shorter.allocations << " allocations for " << shorter.frames << " frames, " << longer.allocations
        << " for " << longer.frames;
}
