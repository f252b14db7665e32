// HDR frames on an ordinary screen: the HLG clip's preview is as bright as the
// ffmpeg tool's SDR rendering of it (zscale to linear light with reference white as
// the screen's white, BT.709 primaries, the Mobius curve, BT.709 coding), neither
// washed out nor dark.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "detect/frame_to_picture.h"
#include "media/reader.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

namespace {

// Mean light of an RGBA picture, as BT.709 luma 0..255.
double meanLuma(const std::vector<uint8_t>& rgba) {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += 0.2126 * rgba[i] + 0.7152 * rgba[i + 1] + 0.0722 * rgba[i + 2];
    return sum / double(rgba.size() / 4);
}

TEST(HdrPreview, HlgLooksLikeTheToolsSdrRendering) {
    const std::string dir = freshTempDir("hdr-preview");
    const std::string clip = dir + "/hlg.mp4";
    commandOutput("ffmpeg -v error -nostdin -y -i " + shellQuoted(sharedPath("testdata/videos/signing.mp4")) +
                  " -t 0.2 -an -vf scale=320:240,zscale=tin=bt709:pin=bt709:min=bt709:t=arib-std-b67:"
                  "p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error "
                  "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc " + shellQuoted(clip));
    // The tool's SDR rendering of the first frame, as full-range grey bytes.
    const std::string grey = commandOutput(
        "ffmpeg -v error -nostdin -i " + shellQuoted(clip) +
        " -frames:v 1 -vf zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=mobius:desat=0,"
        "zscale=t=bt709:m=bt709:r=full,format=gray -f rawvideo -");
    ASSERT_EQ(grey.size(), 320u * 240u) << "the tool's rendering could not be made";
    double reference = 0;
    for (unsigned char c : grey) reference += c;
    reference /= double(grey.size());

    VideoInfo info;
    Failure failure;
    ReaderPtr reader = openVideo(clip, info, failure);
    ASSERT_TRUE(reader) << failure.sentence;
    Yuv frame;
    int64_t time = 0;
    ASSERT_EQ(read(*reader, frame, time, failure), ReadOutcome::Frame) << failure.sentence;
    ASSERT_EQ(frame.colour.transfer, kTransferHlg);
    std::vector<uint8_t> mapped;
    frameToPicture(frame, 0, 320, 240, 4, mapped);
    // Within 10% of the tool's rendering (about 128 of 255 on this frame).
    EXPECT_NEAR(meanLuma(mapped), reference, 0.1 * reference);
}

}  // namespace
