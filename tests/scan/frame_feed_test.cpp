// A scan that leaves undecoded the frames nothing refers to finds what a scan that
// decodes every frame finds: the same frames listed, the same scenes, the same
// frames searched the same ways, the same tracks and faces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/job_control.h"
#include "scan/scan_job.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

namespace {

ScanOutput scanWith(const std::string& path, bool leaveOut) {
    JobControl job;
    ScanOutput out;
    Failure failure;
    ScanOptions options;
    options.leaveOutFrames = leaveOut;
    options.reviewStill = false;
    EXPECT_TRUE(scanFile(path, job, out, failure, options)) << failure.sentence;
    EXPECT_EQ(job.jobDone.load(), int64_t(out.scan.frameTimes.size()));
    return out;
}

void expectSameScan(const ScanOutput& every, const ScanOutput& some) {
    const ScanResult &a = every.scan, &b = some.scan;
    EXPECT_EQ(a.frameTimes, b.frameTimes);
    EXPECT_EQ(a.segments, b.segments);
    EXPECT_EQ(every.stats.framesSearched, some.stats.framesSearched);
    EXPECT_EQ(every.stats.framesSearchedAllSizes, some.stats.framesSearchedAllSizes);
    EXPECT_EQ(every.stats.framesSearchedTurned, some.stats.framesSearchedTurned);
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (size_t t = 0; t < a.tracks.size(); ++t) {
        EXPECT_EQ(a.tracks[t].frames, b.tracks[t].frames) << "track " << t;
        ASSERT_EQ(a.tracks[t].boxes.size(), b.tracks[t].boxes.size()) << "track " << t;
        for (size_t i = 0; i < a.tracks[t].boxes.size(); ++i) {
            const Box &p = a.tracks[t].boxes[i], &q = b.tracks[t].boxes[i];
            EXPECT_TRUE(p.x1 == q.x1 && p.y1 == q.y1 && p.x2 == q.x2 && p.y2 == q.y2) << "track " << t << " box " << i;
        }
    }
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (size_t i = 0; i < a.faces.size(); ++i) {
        EXPECT_EQ(a.faces[i].track, b.faces[i].track);
        EXPECT_EQ(a.faces[i].count, b.faces[i].count);
    }
    EXPECT_EQ(a.smallCount, b.smallCount);
}

// 60 fps HEVC Main 10 in groups of four (P, a B others refer to, two B nobody
// refers to: every odd frame is unreferenced), with hard cuts the encoder is not
// told of: at frame 31, an unreferenced one, and at frame 72, a referenced one.
std::string cutsAtUnreferencedFrames(const std::string& dir) {
    const std::string path = dir + "/cuts-60fps.mp4";
    const std::string a = shellQuoted(sharedPath("testdata/videos/signing-60fps.mp4"));
    const std::string b = shellQuoted(sharedPath("testdata/videos/hamilton.mp4"));
    const std::string make =
        "ffmpeg -nostdin -v error -y -i " + a + " -i " + b + " -filter_complex "
        "\"[0:v]scale=480:270,setsar=1,fps=60,trim=end_frame=31,setpts=PTS-STARTPTS[p];"
        "[1:v]scale=480:270,setsar=1,fps=60,trim=end_frame=41,setpts=PTS-STARTPTS[q];"
        "[0:v]scale=480:270,setsar=1,fps=60,trim=start_frame=40:end_frame=90,setpts=PTS-STARTPTS[r];"
        "[p][q][r]concat=n=3:v=1:a=0,format=yuv420p10le[v]\" -map \"[v]\" -c:v libx265 -preset superfast "
        "-x265-params log-level=error:keyint=240:min-keyint=240:scenecut=0:bframes=3:b-pyramid=1:b-adapt=0 "
        "-tag:v hvc1 " + shellQuoted(path);
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    return path;
}

}  // namespace

TEST(FrameFeed, ScansLeavingFramesOutFindWhatFullDecodesFind) {
    // H.264 without a cut: about every other frame is left out, yet all are listed.
    const std::string plain = sharedPath("testdata/videos/signing-60fps.mp4");
    const ScanOutput every = scanWith(plain, false), some = scanWith(plain, true);
    expectSameScan(every, some);
    const int64_t frames = int64_t(every.scan.frameTimes.size());
    EXPECT_EQ(every.stats.framesDecoded, frames);
    EXPECT_LT(some.stats.framesDecoded, frames * 2 / 3);
    EXPECT_GT(some.stats.framesDecoded, frames / 3);
    EXPECT_EQ(some.stats.framesDecodedAgain, 0);

    // HEVC with a cut at a left-out frame: its scene starts there all the same, as
    // the run is decoded again; the search's turn from even to odd frames after it
    // is followed too.
    const std::string cuts = cutsAtUnreferencedFrames(freshTempDir("frame_feed"));
    const ScanOutput everyCut = scanWith(cuts, false), someCut = scanWith(cuts, true);
    expectSameScan(everyCut, someCut);
    ASSERT_EQ(someCut.scan.segments.size(), 122u);
    EXPECT_NE(someCut.scan.segments[31], someCut.scan.segments[30]);
    EXPECT_NE(someCut.scan.segments[72], someCut.scan.segments[71]);
    EXPECT_GT(someCut.stats.framesDecodedAgain, 0);
}
