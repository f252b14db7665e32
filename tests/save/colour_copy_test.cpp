// The copy keeps the source's colour description, bit depth, HDR light levels and
// pixel shape, and matches it outside the hidden area. Fixtures are made here with
// the ffmpeg tool from a shared clip: short and small, each with the point it shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "base/yuv.h"
#include "effects/hide_in_frame.h"
#include "media/writer.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

namespace {

struct ColourCase {
    const char* name;
    const char* encode;  // ffmpeg options after the shared clip, before the output
    const char* codec;   // of the copy
    const char* pixels;  // the copy's pixel format
    bool lightLevels;    // mastering display and content light carried over
    const char* sar;     // the copy's sample aspect ratio
};

const char* const kHdrLight =
    "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400";

const ColourCase kCases[] = {
    {"hlg",
     "-vf scale=320:180,format=yuv420p10le -c:v libx265 -tag:v hvc1 -color_primaries bt2020 -color_trc arib-std-b67 "
     "-colorspace bt2020nc -metadata:s:v rotate=90 -x265-params ",
     "hevc", "yuv420p10le", true, "1:1"},
    {"pq",
     "-vf scale=320:180,format=yuv420p10le -c:v libx265 -tag:v hvc1 -color_primaries bt2020 -color_trc smpte2084 "
     "-colorspace bt2020nc -x265-params ",
     "hevc", "yuv420p10le", true, "1:1"},
    {"bt601-sd",
     "-vf scale=352:288,setsar=12/11,format=yuv420p -c:v libx264 -color_primaries bt470bg -color_trc smpte170m "
     "-colorspace bt470bg",
     "h264", "yuv420p", false, "12:11"},
    {"full-range",
     "-vf scale=320:240:out_range=full,format=yuvj420p -c:v libx264 -color_range pc -color_primaries bt709 "
     "-color_trc bt709 -colorspace bt709",
     "h264", "yuvj420p", false, "1:1"},
    {"sdr-10bit",
     "-vf scale=320:240,format=yuv420p10le -c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
     "-metadata:s:v rotate=270",
     "hevc", "yuv420p10le", false, "1:1"},
    {"anamorphic",
     "-vf scale=360:240,setsar=32/27,format=yuv420p -c:v libx264 -color_primaries bt709 -color_trc bt709 "
     "-colorspace bt709",
     "h264", "yuv420p", false, "32:27"},
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

// The copy written into a new file at copy, the way the save job hands it one.
bool writeCopy(const std::string& source, const std::string& copy, const WriteHooks& hooks, Failure& failure) {
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure.sentence = "the test could not create " + copy;
        return false;
    }
    const bool ok = writeVideo(source, FileStamp(), fd, hooks, failure);
    close(fd);
    return ok;
}

nlohmann::json firstVideo(const std::string& path, bool withFrame) {
    const std::string text = commandOutput(
        "ffprobe -v error -select_streams v:0 -show_streams " + std::string(withFrame ? "-show_frames -read_intervals %+#1 " : "") +
        "-of json " + shellQuoted(path));
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
}

std::string colourOf(const nlohmann::json& stream) {
    std::string text;
    for (const char* key : {"color_range", "color_space", "color_transfer", "color_primaries", "chroma_location"})
        text += std::string(key) + "=" + stream.value(key, "unknown") + " ";
    return text;
}

bool hasSideData(const nlohmann::json& j, const std::string& type) {
    for (const auto& frame : j.value("frames", nlohmann::json::array()))
        for (const auto& d : frame.value("side_data_list", nlohmann::json::array()))
            if (d.value("side_data_type", "") == type) return true;
    return false;
}

// PSNR of the bottom half of the stored frames (the hidden box is in the top half),
// on the source's own bit depth, averaged over every frame; NaN when it can't be had.
double psnrOfBottomHalf(const std::string& copy, const std::string& source, const char* pixels) {
    const std::string half = std::string("crop=iw:ih/2:0:ih/2,format=") + pixels;
    const std::string text = commandOutput(
        "ffmpeg -v info -nostdin -noautorotate -i " + shellQuoted(copy) + " -noautorotate -i " + shellQuoted(source) +
        " -lavfi '[0:v]" + half + "[a];[1:v]" + half + "[b];[a][b]psnr' -f null - 2>&1");
    const size_t at = text.find("average:");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + 8);
}

class ColourCopy : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourCopy, KeepsColourDepthLightAndShape) {
    const ColourCase& c = GetParam();
    const std::string dir = freshTempDir(std::string("colour-copy-") + c.name);
    const std::string source = dir + "/source.mp4", copy = dir + "/copy.mp4";
    std::string encode = c.encode;
    if (c.lightLevels) encode += shellQuoted(std::string("log-level=error:") + kHdrLight);
    const std::string made = commandOutput(
        "ffmpeg -v error -nostdin -y -i " + shellQuoted(sharedPath("testdata/videos/signing.mp4")) +
        " -t 1 -an -preset ultrafast " + encode + " " + shellQuoted(source) + " && echo made");
    ASSERT_NE(made.find("made"), std::string::npos) << "the fixture could not be made";

    // A face-sized blur in the top half of every stored frame.
    EffectScratch scratch;
    int32_t depth = 0;
    WriteHooks hooks;
    hooks.onFrame = [&](Yuv& frame, int64_t) {
        depth = frame.bitDepth;
        const Box box{16, 8, 112, float(frame.height / 2 - 16)};
        hideInFrame(frame, std::span<const Box>(&box, 1), Effect::Blur, scratch);
    };
    hooks.onProgress = [](double) { return true; };
    Failure failure;
    ASSERT_TRUE(writeCopy(source, copy, hooks, failure)) << failure.sentence;
    EXPECT_EQ(depth, std::string(c.pixels) == "yuv420p10le" ? 10 : 8) << "hidden at the wrong depth";

    const nlohmann::json in = firstVideo(source, true), out = firstVideo(copy, true);
    ASSERT_TRUE(in.contains("streams") && out.contains("streams"));
    const nlohmann::json& a = in["streams"][0];
    const nlohmann::json& b = out["streams"][0];
    EXPECT_EQ(colourOf(b), colourOf(a));
    EXPECT_EQ(b.value("codec_name", ""), c.codec);
    EXPECT_EQ(b.value("pix_fmt", ""), c.pixels);
    EXPECT_EQ(b.value("sample_aspect_ratio", "1:1"), c.sar);
    if (std::string(c.codec) == "hevc") {
        EXPECT_EQ(b.value("profile", ""), "Main 10");
        EXPECT_EQ(b.value("codec_tag_string", ""), "hvc1");
    }
    EXPECT_EQ(hasSideData(out, "Mastering display metadata"), c.lightLevels);
    EXPECT_EQ(hasSideData(out, "Content light level metadata"), c.lightLevels);
    if (c.lightLevels) {
        // The source's figures, not merely some: the peak and the content light.
        const std::string text = commandOutput("ffprobe -v error -select_streams v:0 -show_frames -read_intervals %+#1 " +
                                               shellQuoted(copy));
        EXPECT_NE(text.find("max_luminance=10000000/10000"), std::string::npos) << text;
        EXPECT_NE(text.find("max_content=1000"), std::string::npos) << text;
        EXPECT_NE(text.find("max_average=400"), std::string::npos) << text;
    }
    EXPECT_GE(psnrOfBottomHalf(copy, source, c.pixels), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Writer, ColourCopy, testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// An RGB H.264 source becomes valid 4:2:0 video: BT.709 YUV, described as such,
// not 4:2:0 carrying the RGB matrix code.
TEST(ColourCopyOfRgb, IsDescribedAsTheYuvItBecomes) {
    const std::string dir = freshTempDir("colour-copy-rgb");
    const std::string source = dir + "/rgb.mp4", copy = dir + "/copy.mp4";
    commandOutput("ffmpeg -v error -nostdin -y -i " + shellQuoted(sharedPath("testdata/videos/signing.mp4")) +
                  " -t 0.5 -an -vf scale=320:180 -c:v libx264rgb -preset ultrafast " + shellQuoted(source));
    ASSERT_EQ(firstVideo(source, false)["streams"][0].value("color_space", ""), "gbr");
    WriteHooks hooks;
    hooks.onFrame = [](Yuv&, int64_t) {};
    hooks.onProgress = [](double) { return true; };
    Failure failure;
    ASSERT_TRUE(writeCopy(source, copy, hooks, failure)) << failure.sentence;
    const nlohmann::json out = firstVideo(copy, false)["streams"][0];
    EXPECT_EQ(out.value("pix_fmt", ""), "yuv420p");
    EXPECT_EQ(out.value("color_space", ""), "bt709");
    EXPECT_EQ(out.value("color_range", ""), "tv");
    // The colours survive the change of form.
    const std::string text = commandOutput("ffmpeg -v info -nostdin -i " + shellQuoted(copy) + " -i " +
                                           shellQuoted(source) +
                                           " -lavfi '[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr' -f null - 2>&1");
    const size_t at = text.find("average:");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GE(std::atof(text.c_str() + at + 8), 30.0);
}

}  // namespace
