#include "base/sentences.h"
#include "media/writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "media/copy_settings.h"
#include "media/ffmpeg_sink.h"
#include "media/mp4_index.h"
#include "media/reader.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// One stream as ffprobe sees it, with the edit list applied as players apply it.
struct StreamProbe {
    std::string codec;
    double start = NAN, duration = NAN;  // seconds
    int64_t frames = 0;                  // decoded: frames before the start are not counted
    int32_t sampleRate = 0;
};

struct Probe {
    bool ok = false;
    StreamProbe video, audio;
    std::string profile;
    int rotation = 0;                       // ffprobe's sign: -90 is a clockwise turn of 90
    int64_t videoPackets = 0;
    bool decodeOrderIsDisplayOrder = true;  // pts == dts on every video packet: no B-frames
    int64_t keyDistance = 0;                // most frames from one key frame to the next
};

Probe probe(const std::string& path) {
    Probe p;
    const std::string text =
        commandOutput("ffprobe -v error -count_frames -show_streams -show_packets -of json '" + path + "'");
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("streams")) return p;
    auto read = [](const nlohmann::json& s) {
        StreamProbe out;
        out.codec = s.value("codec_name", "");
        out.start = std::stod(s.value("start_time", "nan"));
        out.duration = std::stod(s.value("duration", "nan"));
        out.frames = std::stoll(s.value("nb_read_frames", "0"));
        out.sampleRate = std::stoi(s.value("sample_rate", "0"));
        return out;
    };
    int videoIndex = -1;
    for (const auto& s : j["streams"]) {
        if (s["codec_type"] == "video" && videoIndex < 0) {
            videoIndex = s["index"];
            p.video = read(s);
            p.profile = s.value("profile", "");
            for (const auto& d : s.value("side_data_list", nlohmann::json::array()))
                if (d.contains("rotation")) p.rotation = d["rotation"];
        } else if (s["codec_type"] == "audio" && p.audio.codec.empty()) {
            p.audio = read(s);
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

// The empty edit before a track's first sample, in seconds (0 without one).
double leadIn(const Mp4Index& index, int32_t track) {
    if (track < 0) return 0;
    return double(index.tracks[size_t(track)].emptyLead) / index.movieTimescale;
}

// Every frame time the reader hands out, to the end.
std::vector<int64_t> frameTimes(const std::string& path) {
    std::vector<int64_t> times;
    Failure failure;
    VideoInfo info;
    const ReaderPtr reader = openVideo(path, info, failure);
    EXPECT_NE(reader, nullptr) << failure.sentence;
    if (!reader) return times;
    Yuv frame;
    int64_t time = 0;
    while (read(*reader, frame, time, failure) == ReadOutcome::Frame) times.push_back(time);
    EXPECT_EQ(failure.sentence, "");
    return times;
}

// Per-packet hashes of the sound, in file order, every packet kept.
std::vector<std::string> soundPacketHashes(const std::string& path) {
    const std::string text = commandOutput("ffmpeg -v error -ignore_editlist 1 -i '" + path +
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
    Failure failure;
    std::vector<int64_t> times;      // handed to the frame callback
    std::vector<double> fractions;   // handed to the progress callback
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
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        run.failure.sentence = "the test could not create " + output;
        return run;
    }
    run.ok = writeVideo(source, FileStamp(), fd, hooks, run.failure);
    close(fd);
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
    const char* full = kDiskFull;
    for (int code : {ENOSPC, EDQUOT, EFBIG}) {
        Failure failure;
        failSave(failure, "writeVideoSample", AVERROR(code));
        EXPECT_EQ(failure.sentence, full);
        EXPECT_STREQ(failure.call, "writeVideoSample");
        EXPECT_EQ(failure.code, AVERROR(code));
    }
    Failure failure;
    failSave(failure, "openSink", AVERROR(EACCES));
    EXPECT_EQ(failure.sentence, "Obscurio couldn't save the video (error Permission denied).");
    failSave(failure, "finalizeSink", AVERROR_INVALIDDATA);
    EXPECT_EQ(failure.sentence, "Obscurio couldn't save the video (error Invalid data found when processing input).");
    EXPECT_STREQ(failure.call, "finalizeSink");
    EXPECT_EQ(failure.code, AVERROR_INVALIDDATA);
}

// Every fixture the program opens, copied with nothing hidden and checked by ffprobe
// against the source. The copy is the same film on the same time line: each stream
// starts and ends where the source's does (within a frame), the picture keeps its
// offset to the sound, the same frames are shown, every frame keeps its time, and no
// lead-in is added. It is H.264 High without B-frames, turned the same way, and its
// sound is the source's (AAC packets unchanged) or the source's encoded to AAC.
struct CopyCase {
    const char* file;
    int64_t frames;           // frames at or after the source's start
    double firstVideo;        // source's first frame, seconds on its time line
    const char* sound;        // codec of the copy's sound; "" for none
    bool samePackets;         // AAC copied packet for packet
    size_t soundLeftOut = 0;  // copied AAC: packets before the start, less the one the decoder needs
    bool tenBit = false;      // written as HEVC Main 10
};

const CopyCase kCopyCases[] = {
    {"hamilton.mp4", 275, 0.852, "aac", true},       // both streams delayed by empty edits
    {"hamilton-hevc.mp4", 275, 0.834, "aac", true},  // HEVC written as H.264
    {"signing.mp4", 77, 0.0, "aac", true},           // B-frames and AAC priming in the source
    {"signing.mov", 77, 0.0, "aac", true},
    {"signing-rot90.mp4", 77, 0.0, "aac", true},  // display turn carried over
    {"signing-portrait.mp4", 77, 0.0, "aac", true},
    {"signing-editlist.mp4", 77, 1.0, "aac", true},  // video delayed by an empty edit, sound not
    // 15 frames and 23 sound packets before the start left out
    {"signing-editlist-skip.mp4", 62, 0.0, "aac", true, 23},
    {"signing-vfr.mp4", 48, 0.0, "aac", true},
    {"signing-60fps.mp4", 154, 0.0, "aac", true},
    {"scene-cut.mp4", 150, 0.0, "aac", true},
    {"fragmented.mp4", 77, 0.0667, "aac", true},  // no index times nor sound durations: the demuxer's own
    {"signing-fullrange.mp4", 77, 0.0, "", false},  // no sound: one stream
    {"10bit.mp4", 30, 0.0, "", false, 0, true},     // keeps its 10 bits
    {"422.mp4", 30, 0.0, "", false},
    {"limit-4096x2304.mp4", 30, 0.0, "", false},
    {"hamilton-mp3.mp4", 95, 0.844, "aac", false},   // MP3 encoded to AAC
    {"hamilton-opus.mp4", 95, 0.844, "aac", false},  // Opus encoded to AAC
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.file; }

class CopyOfFixture : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyOfFixture, KeepsTheSourcesTimelineFramesRotationAndSound) {
    const CopyCase& c = GetParam();
    const std::string dir = freshTempDir(std::string("writer-fixture-") + c.file);
    const std::string source = sharedPath(std::string("testdata/videos/") + c.file);
    const std::string output = dir + "/" + c.file + ".mp4";
    const WriteRun run = writeCopy(source, output);
    ASSERT_TRUE(run.ok) << run.failure.sentence;
    EXPECT_EQ(run.failure.sentence, "");
    ASSERT_FALSE(run.times.empty());
    EXPECT_NEAR(run.times.front() / 1e7, c.firstVideo, 0.001);
    EXPECT_EQ(int64_t(run.times.size()), c.frames);
    // The save hides each frame at the time the scan's reader gave it.
    EXPECT_EQ(run.times, frameTimes(source));

    Failure failure;
    VideoInfo info;
    ASSERT_NE(openVideo(source, info, failure), nullptr) << failure.sentence;
    const double frame = 1 / info.fps;

    const Probe in = probe(source), out = probe(output);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.video.codec, c.tenBit ? "hevc" : "h264");
    EXPECT_EQ(out.profile, c.tenBit ? "Main 10" : "High");
    EXPECT_TRUE(out.decodeOrderIsDisplayOrder);
    EXPECT_LE(out.keyDistance, keyFrameInterval(info.fps));
    EXPECT_EQ(out.videoPackets, c.frames);
    EXPECT_EQ(out.video.frames, in.video.frames);
    EXPECT_NEAR(out.video.start, in.video.start, frame);
    EXPECT_NEAR(out.video.duration, in.video.duration, frame);
    EXPECT_EQ(out.rotation, in.rotation);
    EXPECT_EQ(out.audio.codec, c.sound);

    // A lead-in only where the source has its own, and no longer.
    Mp4Index index;
    ASSERT_TRUE(readMp4Index(output, index, failure)) << failure.sentence;
    EXPECT_NEAR(leadIn(index, index.videoTrack), std::max(0.0, in.video.start), frame);

    // Read back, every frame sits where the source's did (edit lists count whole milliseconds).
    const std::vector<int64_t> copied = frameTimes(output);
    ASSERT_EQ(copied.size(), run.times.size());
    int64_t worst = 0;
    for (size_t i = 0; i < copied.size(); i++) worst = std::max(worst, std::abs(copied[i] - run.times[i]));
    EXPECT_LE(worst, 10000);

    if (*c.sound) {
        // One sound frame: the copy's AAC frame, or the source's when longer (MP3's 1,152
        // samples; the copy keeps the end padding that the source's edit list leaves out).
        const double soundFrame = std::max(1024.0 / out.audio.sampleRate, in.audio.duration / in.audio.frames);
        EXPECT_NEAR(out.audio.start, in.audio.start, soundFrame);
        EXPECT_NEAR(out.audio.duration, in.audio.duration, soundFrame);
        EXPECT_NEAR(out.video.start - out.audio.start, in.video.start - in.audio.start, 0.001);
        EXPECT_NEAR(leadIn(index, index.soundTrack), std::max(0.0, in.audio.start), soundFrame);
    }
    if (c.samePackets) {
        // The same sound to the end: its last packet lasts as long as the source's.
        EXPECT_NEAR(out.audio.duration, in.audio.duration, 0.001);
        const std::vector<std::string> a = soundPacketHashes(source), b = soundPacketHashes(output);
        ASSERT_GT(a.size(), c.soundLeftOut);
        EXPECT_EQ(std::vector<std::string>(a.begin() + c.soundLeftOut, a.end()), b);
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, CopyOfFixture, testing::ValuesIn(kCopyCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.file; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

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
    ASSERT_TRUE(run.ok) << run.failure.sentence;
    EXPECT_EQ(run.times.size(), 275u);

    const Probe out = probe(output);
    EXPECT_EQ(out.videoPackets, 275);
    EXPECT_EQ(out.audio.codec, "aac");
    EXPECT_EQ(soundPacketHashes(output), soundPacketHashes(source));

    Failure failure;
    VideoInfo info;
    const ReaderPtr reader = openVideo(output, info, failure);
    ASSERT_NE(reader, nullptr) << failure.sentence;
    Yuv frame;
    int64_t time = 0;
    int frames = 0, worst = 0;
    while (read(*reader, frame, time, failure) == ReadOutcome::Frame) {
        // A few pixels in from the edge: the encoder blurs the border with its surroundings.
        const YuvPlane& y = frame.planes[0];
        for (int r = y0 + 4; r < y1 - 4; r++)
            for (int c = x0 + 4; c < x1 - 4; c++)
                worst = std::max(worst, std::abs(int(y.data[r * y.stride + c * y.step]) - 16));
        if (frames == 0) {
            EXPECT_NEAR(time / 1e7, run.times.front() / 1e7, 0.0005);
        }
        frames++;
    }
    EXPECT_EQ(failure.sentence, "");
    EXPECT_EQ(frames, 275);
    EXPECT_LE(worst, 4) << "the box let picture through";
}

TEST(Writer, ProgressRisesToTheEndAndAStopLeavesNoMessage) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("writer-progress");
    const WriteRun full = writeCopy(source, dir + "/full.mp4");
    ASSERT_TRUE(full.ok) << full.failure.sentence;
    ASSERT_FALSE(full.fractions.empty());
    for (double f : full.fractions) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    EXPECT_GT(full.fractions.back(), 0.95);

    const WriteRun stopped = writeCopy(source, dir + "/stopped.mp4", 5);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.failure.sentence, "");
    EXPECT_EQ(stopped.fractions.size(), 5u);  // nothing after the stop, and no second pass
    EXPECT_EQ(full.times.size(), 77u) << "each frame goes through the step once";
}

TEST(Writer, FailuresSayWhy) {
    const std::string dir = freshTempDir("writer-failures");
    const std::string signing = sharedPath("testdata/videos/signing.mp4");

    // A file that cannot be written (opened for reading only) fails at the first write, once.
    {
        const std::string output = dir + "/read-only-copy.mp4";
        close(open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        const int fd = open(output.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        WriteRun run;
        WriteHooks hooks{[&](Yuv&, int64_t time) { run.times.push_back(time); },
                         [&](double f) { return run.fractions.push_back(f), true; }};
        EXPECT_FALSE(writeVideo(signing, FileStamp(), fd, hooks, run.failure));
        close(fd);
        EXPECT_EQ(run.failure.sentence, "Obscurio couldn't save the video (error Bad file descriptor).");
        EXPECT_EQ(run.failure.code, AVERROR(EBADF));
        EXPECT_TRUE(run.times.empty()) << "the copy fails before its first frame, and is not started over";
    }

    // The reader's refusals pass through unchanged.
    WriteRun run;
    for (const char* file : {"notavideo.mp4", "truncated-nomoov.mp4", "zero.mp4"}) {
        SCOPED_TRACE(file);
        Failure expected;
        VideoInfo info;
        ASSERT_EQ(openVideo(sharedPath(std::string("testdata/videos/") + file), info, expected), nullptr);
        run = writeCopy(sharedPath(std::string("testdata/videos/") + file), dir + "/copy.mp4");
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.failure.sentence, expected.sentence);
        EXPECT_TRUE(run.times.empty());
    }
}

// A disk that fills up mid-copy ends with the disk-space sentence, after one pass only.
TEST(Writer, FullDiskEndsTheCopyWithoutASecondPass) {
    const std::string source = sharedPath("testdata/videos/hamilton.mp4");
    const char* full = kDiskFull;
    auto checkOnePass = [](const WriteRun& run) {
        ASSERT_FALSE(run.times.empty());
        for (size_t i = 1; i < run.times.size(); i++) ASSERT_GT(run.times[i], run.times[i - 1]) << "restarted at " << i;
        EXPECT_LT(run.times.size(), 275u);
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
        EXPECT_EQ(run.failure.sentence, full);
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
        EXPECT_EQ(run.failure.sentence, full);
        checkOnePass(run);
    }
}

// Stopping while the encoder drains its last frames (seconds for a large video)
// ends the copy at once, as a stop anywhere else does.
TEST(Writer, AStopWhileTheEncoderFinishesEndsAtOnce) {
    const std::string dir = freshTempDir("writer-stop-finishing");
    const std::string source = dir + "/silent.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=rate=30:duration=1:size=320x240 "
                           "-c:v libx264 -preset ultrafast -an '" + source + "'").c_str()),
              0);
    WriteRun run;
    int callsAfterLastFrame = 0;
    WriteHooks hooks{[&](Yuv&, int64_t time) { run.times.push_back(time); },
                     [&](double fraction) {
                         run.fractions.push_back(fraction);
                         // The loop asks once after the last frame; whatever asks next is the finishing.
                         return !(run.times.size() == 30 && callsAfterLastFrame++ >= 1);
                     }};
    const int fd = open((dir + "/copy.mp4").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    run.ok = writeVideo(source, FileStamp(), fd, hooks, run.failure);
    close(fd);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.failure.sentence, "");
    EXPECT_EQ(run.times.size(), 30u);
    EXPECT_EQ(callsAfterLastFrame, 2) << "asked once more while finishing, and stopped there";
}

// The copy is made from the file the copy opened: rewritten while it is read, the
// frames could be anyone's, so the copy is refused.
TEST(Writer, ASourceRewrittenDuringTheCopyIsRefused) {
    const std::string dir = freshTempDir("writer-rewritten");
    const std::string source = dir + "/clip.mp4";
    std::filesystem::copy_file(sharedPath("testdata/videos/signing.mp4"), source);
    bool rewritten = false;
    const WriteRun run = writeCopy(source, dir + "/copy.mp4", -1, [&](Yuv&, int64_t) {
        if (std::exchange(rewritten, true)) return;
        FILE* append = std::fopen(source.c_str(), "ab");
        std::fputc(0, append);
        std::fclose(append);
    });
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.failure.sentence, kSourceChanged);
}

// The tiniest videos: 2 x 2 is copied (the rate rule gives it less than the
// encoder's 1 kbit/s unit); below that the size is refused when the video opens.
TEST(Writer, TinyVideosAreCopiedOrRefusedForTheirSize) {
    const std::string dir = freshTempDir("writer-tiny");
    for (const char* size : {"2:2", "16:2", "1:1"}) {
        SCOPED_TRACE(size);
        const std::string source = dir + "/tiny.mp4";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=rate=30:duration=0.5:size=32x32 "
                               "-vf scale=" + std::string(size) + " -c:v libx264 -pix_fmt yuv444p '" + source + "'")
                                  .c_str()),
                  0);
        const WriteRun run = writeCopy(source, dir + "/copy.mp4");
        if (std::string(size) == "1:1") {
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.failure.sentence, kVideoTooSmall);
            VideoInfo info;
            Failure failure;
            EXPECT_EQ(openVideo(source, info, failure), nullptr);
            EXPECT_EQ(failure.sentence, kVideoTooSmall);
        } else {
            EXPECT_TRUE(run.ok) << run.failure.sentence;
            EXPECT_EQ(run.times.size(), 15u);
        }
    }
}
