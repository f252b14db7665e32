// HDR frames on an ordinary screen: the HLG clip's preview is as bright as the
// ffmpeg tool's SDR rendering of it (zscale to linear light with reference white as
// the screen's white, BT.709 primaries, the Mobius curve, BT.709 coding), neither
// washed out nor dark.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "detect/frame_to_picture.h"
#include "detect/hdr_to_sdr.h"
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

// The mapping on single colours, in the two byte layouts the program uses (blue first
// in three bytes for the detector, red first in four for previews): black stays black;
// a grey stays grey and gets lighter with its signal, HDR reference white (203 nits: HLG
// at 75%, PQ at 58%) lands a little under the screen's white, the source's peak on it;
// a colour keeps its largest component; BT.2020's yellow and cyan, in BT.709, lean to red
// and to green (their blue and red fall below zero and are cut); a fourth byte is left alone.
TEST(HdrPreview, MappingKeepsBlackGreysWhiteAndHues) {
    struct Layout {
        int32_t channels;
        bool bgr;
    };
    for (int32_t transfer : {kTransferHlg, kTransferPq}) {
        for (Layout layout : {Layout{3, true}, Layout{4, false}}) {
            SCOPED_TRACE(testing::Message() << "transfer " << transfer << ", channels " << layout.channels);
            auto mapped = [&](int r, int g, int b) {
                uint8_t p[4] = {uint8_t(layout.bgr ? b : r), uint8_t(g), uint8_t(layout.bgr ? r : b), 77};
                mapHdrToSdr(p, 1, layout.channels, layout.bgr, transfer);
                if (layout.channels == 4) {
                    EXPECT_EQ(p[3], 77);
                }
                return std::array<int, 3>{layout.bgr ? p[2] : p[0], p[1], layout.bgr ? p[0] : p[2]};
            };
            EXPECT_EQ(mapped(0, 0, 0), (std::array<int, 3>{0, 0, 0}));
            int last = 0;
            for (int v = 16; v < 256; v += 16) {
                const std::array<int, 3> grey = mapped(v, v, v);
                EXPECT_LE(std::abs(grey[0] - grey[1]) + std::abs(grey[2] - grey[1]), 2) << v;
                EXPECT_GE(grey[1], last) << v;
                last = grey[1];
            }
            const int white = transfer == kTransferHlg ? 191 : 148, peak = transfer == kTransferHlg ? 255 : 193;
            EXPECT_GE(mapped(white, white, white)[1], 215);
            EXPECT_LE(mapped(white, white, white)[1], 245);
            EXPECT_EQ(mapped(peak, peak, peak)[1], 255);
            for (int k = 0; k < 3; k++) {
                std::array<int, 3> in{60, 60, 60};
                in[size_t(k)] = 200;
                const std::array<int, 3> out = mapped(in[0], in[1], in[2]);
                for (int other = 0; other < 3; other++) {
                    if (other != k) {
                        EXPECT_GT(out[size_t(k)], out[size_t(other)] + 20) << "component " << k;
                    }
                }
            }
            const std::array<int, 3> yellow = mapped(150, 150, 0), cyan = mapped(0, 150, 150);
            EXPECT_GT(yellow[0], yellow[1] + 2);
            EXPECT_GT(cyan[1], cyan[2] + 2);
        }
    }
}

}  // namespace
