// A video cut with stream copy off a key frame of an open-GOP file: its first packets
// are pictures no decoder can show, so the first picture decoded is not the first in
// the file. The save must still hide in each frame what the scan found for that frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/job_control.h"
#include "media/mp4_index.h"
#include "save/save_job.h"
#include "tests/support/command.h"
#include "tests/support/decoded_video.h"
#include "tests/support/paths.h"

namespace {

// x264 with B-frames and open GOPs (leading pictures refer across key frames), then
// half a second cut off the front by stream copy, starting between key frames.
std::string makeOpenGopCut(const std::string& dir) {
    const std::string open = dir + "/open-gop.mp4", cut = dir + "/cut.mp4";
    const std::string encode = "ffmpeg -nostdin -v error -y -i " +
                               shellQuoted(sharedPath("testdata/videos/signing.mp4")) +
                               " -c:v libx264 -preset veryfast -bf 3 -g 30 -x264-params open-gop=1:scenecut=0"
                               " -c:a copy " + shellQuoted(open);
    const std::string copy = "ffmpeg -nostdin -v fatal -y -seek2any 1 -ss 0.5 -i " + shellQuoted(open) +
                             " -c copy -copyinkf " + shellQuoted(cut);
    EXPECT_EQ(std::system(encode.c_str()), 0) << encode;
    EXPECT_EQ(std::system(copy.c_str()), 0) << copy;
    return cut;
}

// The region of frame i: 40 pixels wide, moving 10 pixels a frame along a strip of
// bright wall near the top of the picture.
Box movingBox(size_t i) {
    const float x = 110.0f + 10.0f * float(i);
    return Box{x, 8, x + 40, 40};
}

}  // namespace

TEST(SaveVideo, HidesInEachFrameOfAnOpenGopCutWhatTheScanFoundThere) {
    const std::string dir = freshTempDir("save_open_gop");
    const std::string source = makeOpenGopCut(dir);

    // The case meant: the file starts with a picture that is no key frame, which the
    // decoder drops, so its first decoded frame comes after the first sample.
    const std::string firstFlags = commandOutput("ffprobe -v fatal -select_streams v -show_entries packet=flags -of csv=p=0 " +
                                          shellQuoted(source) + " | head -n 1");
    ASSERT_FALSE(firstFlags.empty());
    EXPECT_EQ(firstFlags.find('K'), std::string::npos) << firstFlags;
    DecodedVideo scanned;  // frames as the scan's reader hands them out
    Failure failure;
    ASSERT_TRUE(decodeVideo(source, scanned, failure)) << failure.sentence;
    ASSERT_GE(scanned.times.size(), 40u);
    ASSERT_LT(movingBox(scanned.times.size() - 1).x2, float(scanned.width));
    Mp4Index index;
    ASSERT_TRUE(readMp4Index(source, index, failure)) << failure.sentence;
    EXPECT_GT(scanned.times.front(), presentationTime(index, index.videoTrack, 0) + 1000000);

    ScanResult scan;
    scan.frameWidth = scan.displayWidth = scanned.width;
    scan.frameHeight = scan.displayHeight = scanned.height;
    scan.fps = scanned.info.fps;
    scan.frameTimes = scanned.times;
    scan.segments.assign(scan.frameTimes.size(), 0);
    scan.tracks.resize(1);
    for (size_t i = 0; i < scan.frameTimes.size(); i++) scan.regions.push_back({Region{movingBox(i), 0}});

    SaveRequest request{source, dir + "/hidden.mp4", {}, {}, Effect::BlackBox, false};
    JobControl c;
    ASSERT_TRUE(saveCopy(request, scan, RgbImage{}, c, failure)) << failure.sentence;
    EXPECT_EQ(c.jobDone.load(), int64_t(scan.frameTimes.size()));

    DecodedVideo copy;
    ASSERT_TRUE(decodeVideo(request.targetPath, copy, failure)) << failure.sentence;
    ASSERT_EQ(copy.times.size(), scanned.times.size());
    ASSERT_EQ(copy.width, scanned.width);
    for (size_t f = 0; f < copy.times.size(); f++) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_NEAR(double(copy.times[f]), double(scanned.times[f]), 10000);
        // The columns of the strip where the copy differs from the source: its black box.
        const Box box = movingBox(f);
        int32_t first = -1, last = -1, hidden = 0;
        for (int32_t x = 0; x < copy.width; x++) {
            int32_t changed = 0, rows = 0;
            for (int32_t y = int32_t(box.y1) + 4; y < int32_t(box.y2) - 4; y++, rows++) {
                const size_t at = size_t(y) * size_t(copy.width) + size_t(x);
                changed += std::abs(int(copy.luma[f][at]) - int(scanned.luma[f][at])) > 40;
            }
            if (changed * 10 < rows * 9) continue;
            if (first < 0) first = x;
            last = x;
            hidden++;
        }
        EXPECT_NEAR(first, box.x1, 3);
        EXPECT_NEAR(last + 1, box.x2, 3);
        EXPECT_EQ(hidden, last - first + 1) << "the hidden columns are not one box";
    }
}
