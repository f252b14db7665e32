#include "media/writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "media/reader.h"
#include "tests/support/paths.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// What ffprobe sees in a file, with the edit list applied as players apply it.
struct Probe {
    bool ok = false;
    std::string videoCodec, profile, audioCodec;
    double videoStart = NAN, videoDuration = NAN, audioStart = NAN;  // seconds
    int rotation = 0;                       // ffprobe's sign: -90 is a clockwise turn of 90
    int64_t videoPackets = 0;
    bool decodeOrderIsDisplayOrder = true;  // pts == dts on every video packet: no B-frames
    int64_t keyDistance = 0;                // most frames from one key frame to the next
};

Probe probe(const std::string& path) {
    Probe p;
    const std::string text = runCommand("ffprobe -v error -show_streams -show_packets -of json '" + path + "'");
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("streams")) return p;
    auto seconds = [](const nlohmann::json& s, const char* key) { return std::stod(s.value(key, "nan")); };
    int videoIndex = -1;
    for (const auto& s : j["streams"]) {
        if (s["codec_type"] == "video" && videoIndex < 0) {
            videoIndex = s["index"];
            p.videoCodec = s.value("codec_name", "");
            p.profile = s.value("profile", "");
            p.videoStart = seconds(s, "start_time");
            p.videoDuration = seconds(s, "duration");
            for (const auto& d : s.value("side_data_list", nlohmann::json::array()))
                if (d.contains("rotation")) p.rotation = d["rotation"];
        } else if (s["codec_type"] == "audio" && p.audioCodec.empty()) {
            p.audioCodec = s.value("codec_name", "");
            p.audioStart = seconds(s, "start_time");
        }
    }
    int64_t sinceKey = 0;
    for (const auto& k : j.value("packets", nlohmann::json::array())) {
        if (k["stream_index"] != videoIndex) continue;
        if (k.value("pts", -1) != k.value("dts", -2)) p.decodeOrderIsDisplayOrder = false;
        sinceKey = k.value("flags", "").find('K') != std::string::npos ? 1 : sinceKey + 1;
        p.keyDistance = std::max(p.keyDistance, sinceKey);
        p.videoPackets++;
    }
    p.ok = videoIndex >= 0;
    return p;
}

// Per-packet hashes of the sound, in file order, every packet kept.
std::vector<std::string> soundPacketHashes(const std::string& path) {
    const std::string text = runCommand("ffmpeg -v error -ignore_editlist 1 -i '" + path +
                                        "' -map 0:a -c copy -f framemd5 -");
    std::vector<std::string> hashes;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty() || line[0] == '#') continue;
        hashes.push_back(line.substr(line.rfind(',') + 1));
    }
    return hashes;
}

struct WriteRun {
    bool ok = false;
    std::string message;
    std::vector<int64_t> times;      // handed to the frame callback
    std::vector<double> fractions;   // handed to the progress callback
    int secondPasses = 0;            // times the copy started over in software
};

WriteRun writeCopy(const std::string& source, const std::string& output, int stopAfter = -1,
                   const FrameCallback& extra = nullptr) {
    WriteRun run;
    WriteHooks hooks;
    hooks.onFrame = [&](Yuv& frame, int64_t time) {
        run.times.push_back(time);
        if (extra) extra(frame, time);
    };
    hooks.onProgress = [&](double fraction) {
        run.fractions.push_back(fraction);
        return stopAfter < 0 || int(run.fractions.size()) < stopAfter;
    };
    hooks.onSecondPass = [&] { run.secondPasses += 1; };
    run.ok = writeVideo(source, output, hooks, run.message);
    return run;
}

}  // namespace

TEST(Writer, BitRateFollowsTheSourceWithinBounds) {
    struct Case {
        int32_t width, height;
        double fps;
        int64_t source;
        const char* codec;
        int64_t expected;
    };
    const Case cases[] = {
        {1920, 1080, 30, 8000000, "h264", 8000000},    // inside 3,110,400 .. 18,662,400
        {1920, 1080, 30, 25000000, "h264", 18662400},  // capped at 0.3 bit per pixel
        {1920, 1080, 30, 8000000, "hevc", 12800000},   // HEVC needs 1.6 times the rate in H.264
        {1920, 1080, 30, 0, "h264", 6220800},          // no declared rate: 0.1 bit per pixel
        {1920, 1080, 30, 1000000, "h264", 3110400},    // raised to 0.05 bit per pixel
        {640, 360, 29.97, 0, "h264", 690508},          // truncated, not rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(copyBitrate(c.width, c.height, c.fps, c.source, c.codec), c.expected);
    }
}

TEST(Writer, KeyFrameEveryTwoSeconds) {
    EXPECT_EQ(keyFrameInterval(29.97), 60);
    EXPECT_EQ(keyFrameInterval(30), 60);
    EXPECT_EQ(keyFrameInterval(1), 2);
    EXPECT_EQ(keyFrameInterval(0.2), 1);
    EXPECT_EQ(keyFrameInterval(0.0), 1);
}

TEST(Writer, SaveErrorMessages) {
    const char* full = "There isn't enough free disk space to save the video.";
    for (int code : {ENOSPC, EDQUOT, EFBIG}) {
        std::string message;
        EXPECT_EQ(saveErrorMessage(AVERROR(code), message), PassOutcome::DiskFull);
        EXPECT_EQ(message, full);
    }
    std::string message;
    EXPECT_EQ(saveErrorMessage(AVERROR(EACCES), message), PassOutcome::Failed);
    EXPECT_EQ(message, "Obscurio couldn't save the video (error Permission denied).");
    EXPECT_EQ(saveErrorMessage(AVERROR_INVALIDDATA, message), PassOutcome::Failed);
    EXPECT_EQ(message, "Obscurio couldn't save the video (error Invalid data found when processing input).");
}

// Each fixture copied, then checked by ffprobe against the source.
TEST(Writer, CopiesPlayWithTheSourcesFramesTimesRotationAndSound) {
    struct Case {
        const char* file;
        int64_t frames;     // frames at or after the source's start
        double firstVideo;  // source's first frame, seconds on its time line
        const char* sound;  // codec of the copy's sound; "" for none
        double soundStart;  // copied AAC: where the copy's sound starts (its priming included)
        size_t soundLeftOut = 0;  // copied AAC: packets before the start, less the one the decoder needs
    };
    const double priming = 1.0 - 1024 / 48000.0;  // 1 s later, with the priming frame before it
    const Case cases[] = {
        {"signing.mp4", 77, 0.0, "aac", priming},  // B-frames and AAC priming in the source
        {"signing-rot90.mp4", 77, 0.0, "aac", priming},         // display turn carried over
        {"signing-editlist.mp4", 77, 1.0, "aac", priming},      // video delayed by an empty edit, sound not
        // 15 frames and 23 sound packets before the start left out
        {"signing-editlist-skip.mp4", 62, 0.0, "aac", 1.0 - 306667 / 1e7, 23},
        {"signing-vfr.mp4", 48, 0.0, "aac", priming},
        {"fragmented.mp4", 77, 0.0667, "aac", NAN},  // no index times: the decoder's own
        {"signing-fullrange.mp4", 77, 0.0, "", NAN},  // no sound: one stream
        {"10bit.mp4", 30, 0.0, "", NAN},              // written as 8-bit High
        {"hamilton-mp3.mp4", 95, 0.844, "aac", NAN},  // MP3 encoded to AAC
    };
    const std::string dir = freshTempDir("writer-fixtures");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = sharedPath(std::string("testdata/videos/") + c.file);
        const std::string output = dir + "/" + c.file + ".mp4";
        const WriteRun run = writeCopy(source, output);
        ASSERT_TRUE(run.ok) << run.message;
        EXPECT_EQ(run.message, "");
        ASSERT_FALSE(run.times.empty());
        EXPECT_NEAR(run.times.front() / 1e7, c.firstVideo, 0.001);

        const Probe in = probe(source), out = probe(output);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.videoCodec, "h264");
        EXPECT_EQ(out.profile, "High");
        EXPECT_TRUE(out.decodeOrderIsDisplayOrder);
        EXPECT_LE(out.keyDistance, 60);  // every fixture here runs at 30 frames a second or less
        EXPECT_EQ(out.videoPackets, c.frames);
        EXPECT_EQ(int64_t(run.times.size()), c.frames);
        EXPECT_NEAR(out.videoStart, in.videoStart + 1.0, 0.001);  // the edit list has whole milliseconds
        EXPECT_NEAR(out.videoDuration, in.videoDuration, 1 / 30.0);
        EXPECT_EQ(out.rotation, in.rotation);
        EXPECT_EQ(out.audioCodec, c.sound);
        if (!std::isnan(c.soundStart)) {
            EXPECT_NEAR(out.audioStart, c.soundStart, 0.001);
            const std::vector<std::string> a = soundPacketHashes(source), b = soundPacketHashes(output);
            ASSERT_GT(a.size(), c.soundLeftOut);
            EXPECT_EQ(std::vector<std::string>(a.begin() + c.soundLeftOut, a.end()), b);
        }
    }
}

// The finished save path: a fixed box blacked out in every frame of hamilton.mp4.
TEST(Writer, BlackBoxIsBlackInEveryFrameOfTheCopy) {
    const int x0 = 100, y0 = 60, x1 = 300, y1 = 200;  // even, in the stored frame
    const FrameCallback blackOut = [&](Yuv& frame, int64_t) {
        const uint8_t black = frame.fullRange ? 0 : 16;
        const YuvPlane& y = frame.planes[0];
        const YuvPlane& uv = frame.planes[1];
        for (int r = y0; r < y1; r++)
            for (int c = x0; c < x1; c++) y.data[r * y.stride + c * y.step] = black;
        for (int r = y0 / 2; r < y1 / 2; r++)
            for (int c = x0 / 2; c < x1 / 2; c++) {
                uv.data[r * uv.stride + c * uv.step] = 128;
                uv.data[r * uv.stride + c * uv.step + 1] = 128;
            }
    };
    const std::string source = sharedPath("testdata/videos/hamilton.mp4");
    const std::string output = freshTempDir("writer-blackbox") + "/hamilton-obscurio.mp4";
    const WriteRun run = writeCopy(source, output, -1, blackOut);
    ASSERT_TRUE(run.ok) << run.message;
    EXPECT_EQ(run.times.size(), 275u);

    const Probe out = probe(output);
    EXPECT_EQ(out.videoPackets, 275);
    EXPECT_EQ(out.audioCodec, "aac");
    EXPECT_EQ(soundPacketHashes(output), soundPacketHashes(source));

    std::string message;
    VideoInfo info;
    Reader* reader = openVideo(output, info, message);
    ASSERT_NE(reader, nullptr) << message;
    Yuv frame;
    int64_t time = 0;
    int frames = 0, worst = 0;
    while (read(*reader, frame, time, message) == 1) {
        // A few pixels in from the edge: the encoder blurs the border with its surroundings.
        const YuvPlane& y = frame.planes[0];
        for (int r = y0 + 4; r < y1 - 4; r++)
            for (int c = x0 + 4; c < x1 - 4; c++)
                worst = std::max(worst, std::abs(int(y.data[r * y.stride + c * y.step]) - 16));
        if (frames == 0) EXPECT_NEAR(time / 1e7, run.times.front() / 1e7 + 1.0, 0.0005);
        frames++;
    }
    closeVideo(reader);
    EXPECT_EQ(message, "");
    EXPECT_EQ(frames, 275);
    EXPECT_LE(worst, 4) << "the box let picture through";
}

TEST(Writer, ProgressRisesToTheEndAndAStopLeavesNoMessage) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("writer-progress");
    const WriteRun full = writeCopy(source, dir + "/full.mp4");
    ASSERT_TRUE(full.ok) << full.message;
    ASSERT_FALSE(full.fractions.empty());
    for (double f : full.fractions) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    EXPECT_GT(full.fractions.back(), 0.95);

    const WriteRun stopped = writeCopy(source, dir + "/stopped.mp4", 5);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, "");
    EXPECT_EQ(stopped.fractions.size(), 5u);  // nothing after the stop, and no second pass
    EXPECT_EQ(stopped.secondPasses, 0);
    EXPECT_EQ(full.secondPasses, 0);
}

TEST(Writer, FailuresSayWhy) {
    const std::string dir = freshTempDir("writer-failures");
    const std::string signing = sharedPath("testdata/videos/signing.mp4");

    WriteRun run = writeCopy(signing, dir + "/missing/folder/copy.mp4");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.message, "Obscurio couldn't save the video (error No such file or directory).");
    EXPECT_EQ(run.secondPasses, 1) << "a failed first pass is tried once more in software, and says so";

    // The reader's refusals pass through unchanged.
    for (const char* file : {"notavideo.mp4", "truncated-nomoov.mp4", "zero.mp4"}) {
        SCOPED_TRACE(file);
        std::string expected;
        VideoInfo info;
        Reader* reader = openVideo(sharedPath(std::string("testdata/videos/") + file), info, expected);
        ASSERT_EQ(reader, nullptr);
        run = writeCopy(sharedPath(std::string("testdata/videos/") + file), dir + "/copy.mp4");
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.message, expected);
        EXPECT_TRUE(run.times.empty());
    }
}

// A disk that fills up mid-copy ends with the disk-space sentence, after one pass only.
TEST(Writer, FullDiskEndsTheCopyWithoutASecondPass) {
    const std::string source = sharedPath("testdata/videos/hamilton.mp4");
    const char* full = "There isn't enough free disk space to save the video.";
    auto checkOnePass = [](const WriteRun& run) {
        ASSERT_FALSE(run.times.empty());
        for (size_t i = 1; i < run.times.size(); i++) ASSERT_GT(run.times[i], run.times[i - 1]) << "restarted at " << i;
        EXPECT_LT(run.times.size(), 275u);
        EXPECT_EQ(run.secondPasses, 0);
    };
    {
        SCOPED_TRACE("file size limit");
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 96 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const WriteRun run = writeCopy(source, freshTempDir("writer-fsize") + "/copy.mp4");
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.message, full);
        checkOnePass(run);
    }
    {
        SCOPED_TRACE("small tmpfs");
        const std::string mountPoint = freshTempDir("writer-tmpfs");
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=96k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        const WriteRun run = writeCopy(source, mountPoint + "/copy.mp4");
        umount(mountPoint.c_str());
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.message, full);
        checkOnePass(run);
    }
}
