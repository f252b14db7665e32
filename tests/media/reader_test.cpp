// Reading the shared video fixtures: refusals, frame times against the index, what
// opening tells, pixels against the ffmpeg command line, seeking, and the samples and
// settings the writer takes from the same reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "base/sentences.h"
#include "media/mp4_index.h"
#include "media/reader.h"
#include "media/reader_samples.h"
#include "tests/support/paths.h"

static std::string video(const std::string& name) {
    return sharedPath("testdata/videos/" + name);
}

static ReaderPtr open(const std::string& name, VideoInfo& info) {
    Failure failure;
    ReaderPtr r = openVideo(video(name), info, failure);
    EXPECT_TRUE(r) << name << ": " << failure.sentence;
    return r;
}

// Every frame time until the end; fails the test on a read error.
static std::vector<int64_t> readAllTimes(Reader& r) {
    std::vector<int64_t> times;
    Yuv frame;
    int64_t t = 0;
    Failure failure;
    ReadOutcome got;
    while ((got = read(r, frame, t, failure)) == ReadOutcome::Frame) times.push_back(t);
    EXPECT_EQ(got, ReadOutcome::End) << failure.sentence;
    return times;
}

// What the reader must hand out: the index's presentation times in order, without the
// samples the edit list puts before the start, small negatives raised to 0.
static std::vector<int64_t> expectedTimes(const std::string& name) {
    Mp4Index index;
    Failure failure;
    EXPECT_TRUE(readMp4Index(video(name), index, failure)) << failure.sentence;
    std::vector<int64_t> times;
    if (index.videoTrack < 0) return times;
    const Mp4Track& track = index.tracks[index.videoTrack];
    for (size_t i = 0; i < track.samples.size(); i++) {
        int64_t t = presentationTime(index, index.videoTrack, int64_t(i));
        if (t >= -10000) times.push_back(std::max<int64_t>(t, 0));
    }
    std::sort(times.begin(), times.end());
    return times;
}

TEST(Reader, RefusesWithTheSentenceTheUserReads) {
    struct Case {
        const char* file;
        const char* sentence;
    } cases[] = {
        {"truncated.mp4", kVideoIncomplete},
        {"truncated-inmoov.mp4", kVideoIncomplete},
        {"truncated-nomoov.mp4", kVideoHasNoIndex},
        {"notavideo.mp4", kVideoHasNoIndex},
        {"zero.mp4", kVideoHasNoIndex},
        {"big-5k.mp4", kVideoTooBig},
        {"no-such-file.mp4", kIndexCantOpen},
    };
    for (const Case& c : cases) {
        VideoInfo info;
        Failure failure{"stale"};
        const ReaderPtr r = openVideo(video(c.file), info, failure);
        EXPECT_EQ(r, nullptr) << c.file;
        EXPECT_EQ(failure.sentence, c.sentence) << c.file;
    }
}

TEST(Reader, RefusesWhenVideoIsUnavailable) {
    videoReady = false;
    VideoInfo info;
    Failure failure;
    const ReaderPtr r = openVideo(video("signing.mp4"), info, failure);
    videoReady = true;
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(failure.sentence, kNoVideoInThisBuild);
}

// Frame times equal the index's presentation times, frame for frame, whatever the edit
// list, B-frames, rate or codec.
TEST(Reader, FrameTimesAreTheIndexsPresentationTimes) {
    for (const char* name : {"hamilton.mp4", "signing.mp4", "signing-editlist.mp4", "signing-editlist-skip.mp4",
                             "signing-vfr.mp4", "signing-60fps.mp4", "signing.mov", "scene-cut.mp4",
                             "hamilton-hevc.mp4", "signing-fullrange.mp4", "signing-rot90.mp4", "10bit.mp4",
                             "422.mp4", "hamilton-opus.mp4"}) {
        SCOPED_TRACE(name);
        VideoInfo info;
        ReaderPtr r = open(name, info);
        if (!r) continue;
        std::vector<int64_t> expected = expectedTimes(name);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readAllTimes(*r), expected);
        EXPECT_EQ(info.frameCount, int64_t(expected.size()));
    }
}

TEST(Reader, FirstFrameSitsWhereTheEditListPutsIt) {
    struct Case {
        const char* file;
        int64_t first;
        size_t frames;
    } cases[] = {
        {"hamilton.mp4", 8520000, 275},
        {"signing-editlist.mp4", 10000000, 77},
        {"signing-editlist-skip.mp4", 0, 62},  // the 15 frames before the start are skipped
        {"hamilton-hevc.mp4", 8340000, 275},
        {"signing.mp4", 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VideoInfo info;
        ReaderPtr r = open(c.file, info);
        if (!r) continue;
        std::vector<int64_t> times = readAllTimes(*r);
        ASSERT_EQ(times.size(), c.frames);
        EXPECT_EQ(times[0], c.first);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end()) << "two frames at one time";
    }
}

TEST(Reader, FragmentedFileReadsEveryFrameInOrder) {
    VideoInfo info;
    ReaderPtr r = open("fragmented.mp4", info);
    ASSERT_TRUE(r);
    std::vector<int64_t> times = readAllTimes(*r);
    EXPECT_EQ(times.size(), 77u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The index has no samples here: the count is estimated from duration and rate.
    EXPECT_NEAR(double(info.frameCount), 77, 3);
}

TEST(Reader, OpeningTellsSizeRotationRateAndSound) {
    struct Case {
        const char* file;
        int32_t width, height, rotation;
        double fps;
        const char* codec;
        const char* audio;
        bool keep, fullRange;
        const char* notes;
    } cases[] = {
        {"signing.mp4", 640, 480, 0, 30, "h264", "aac", true, false, ""},
        {"signing-rot90.mp4", 640, 480, 90, 30, "h264", "aac", true, false, ""},
        {"signing-portrait.mp4", 480, 640, 90, 30, "h264", "aac", true, false, ""},
        {"signing-vfr.mp4", 640, 480, 0, 18.7, "h264", "aac", true, false, ""},
        {"signing-60fps.mp4", 640, 480, 0, 60, "h264", "aac", true, false, ""},
        {"signing-fullrange.mp4", 640, 480, 0, 30, "h264", "", false, true, ""},
        {"hamilton-hevc.mp4", 640, 360, 0, 29.97, "hevc", "aac", true, false, ""},
        {"hamilton-mp3.mp4", 640, 360, 0, 29.97, "h264", "mp3", true, false, kNoteSoundToAac},
        {"hamilton-opus.mp4", 640, 360, 0, 29.97, "h264", "opus", true, false, kNoteSoundToAac},
        {"10bit.mp4", 640, 480, 0, 30, "h264", "", false, false, ""},
        {"422.mp4", 640, 480, 0, 30, "h264", "", false, false, ""},
        {"limit-4096x2304.mp4", 4096, 2304, 0, 30, "h264", "", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VideoInfo info;
        ReaderPtr r = open(c.file, info);
        if (!r) continue;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.rotation, c.rotation);
        EXPECT_NEAR(info.fps, c.fps, 0.01);
        EXPECT_EQ(info.codec, c.codec);
        EXPECT_EQ(info.audioCodec, c.audio);
        EXPECT_EQ(info.keepAudio, c.keep);
        EXPECT_EQ(info.fullRange, c.fullRange);
        EXPECT_EQ(info.notes, c.notes);
        EXPECT_GT(info.duration, 0);
        EXPECT_GT(info.bitrate, 0);
        // The first frame comes out at the size opening told.
        Yuv frame;
        int64_t t;
        Failure failure;
        ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_EQ(frame.planar, 0);
        EXPECT_EQ(frame.fullRange, c.fullRange ? 1 : 0);
        EXPECT_EQ(frame.planes[1].step, 2);
    }
}

// The first frame as the ffmpeg command line decodes it, unturned, as planar 4:2:0
// in the file's own range.
static std::vector<uint8_t> ffmpegFirstFrame(const std::string& name, const char* pixelFormat, size_t bytes) {
    std::string command = "ffmpeg -nostdin -v error -noautorotate -i '" + video(name) +
                          "' -frames:v 1 -pix_fmt " + pixelFormat + " -f rawvideo -";
    std::vector<uint8_t> out(bytes);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    size_t got = fread(out.data(), 1, bytes, pipe);
    pclose(pipe);
    if (got != bytes) out.clear();
    return out;
}

struct Difference {
    double y = 0, u = 0, v = 0;  // mean absolute difference per sample
};

static Difference compareWithPlanar(const Yuv& frame, const std::vector<uint8_t>& planar) {
    const YuvPlane& luma = frame.planes[0];
    const YuvPlane& chroma = frame.planes[1];
    const uint8_t* u = planar.data() + size_t(luma.width) * luma.height;
    const uint8_t* v = u + size_t(chroma.width) * chroma.height;
    int64_t dy = 0, du = 0, dv = 0;
    for (int r = 0; r < luma.height; r++)
        for (int c = 0; c < luma.width; c++)
            dy += std::abs(luma.data[r * luma.stride + c] - planar[size_t(r) * luma.width + c]);
    for (int r = 0; r < chroma.height; r++)
        for (int c = 0; c < chroma.width; c++) {
            const uint8_t* pair = chroma.data + r * chroma.stride + c * chroma.step;
            du += std::abs(pair[0] - u[r * chroma.width + c]);
            dv += std::abs(pair[1] - v[r * chroma.width + c]);
        }
    const double ny = double(luma.width) * luma.height, nc = double(chroma.width) * chroma.height;
    return {dy / ny, du / nc, dv / nc};
}

// Pixels: the 8-bit 4:2:0 path is exact; 10-bit and 4:2:2 go through a converter and
// must still look like the picture ffmpeg makes. Rotation leaves pixels unturned.
TEST(Reader, FirstFramePixelsMatchTheCommandLineDecoder) {
    struct Case {
        const char* file;
        double tolerance;
    } cases[] = {{"signing.mp4", 0}, {"signing-rot90.mp4", 0}, {"signing-fullrange.mp4", 0},
                 {"422.mp4", 1.0}, {"10bit.mp4", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VideoInfo info;
        ReaderPtr r = open(c.file, info);
        if (!r) continue;
        Yuv frame;
        int64_t t;
        Failure failure;
        ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
        std::vector<uint8_t> reference = ffmpegFirstFrame(c.file, info.fullRange ? "yuvj420p" : "yuv420p", frame.storage.size());
        ASSERT_FALSE(reference.empty()) << "ffmpeg gave no frame";
        Difference d = compareWithPlanar(frame, reference);
        EXPECT_LE(d.y, c.tolerance);
        EXPECT_LE(d.u, c.tolerance);
        EXPECT_LE(d.v, c.tolerance);
    }
}

// A 10-bit video read in 8 bits: every sample is the decoder's own, rounded.
TEST(Reader, TenBitSamplesAreRoundedToEight) {
    VideoInfo info;
    ReaderPtr r = open("10bit.mp4", info);
    ASSERT_TRUE(r);
    Yuv frame;
    int64_t t;
    Failure failure;
    ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
    const YuvPlane& luma = frame.planes[0];
    const YuvPlane& chroma = frame.planes[1];
    const size_t lumaSamples = size_t(luma.width) * luma.height, chromaSamples = size_t(chroma.width) * chroma.height;
    const std::vector<uint8_t> bytes = ffmpegFirstFrame("10bit.mp4", "yuv420p10le", 2 * (lumaSamples + 2 * chromaSamples));
    ASSERT_FALSE(bytes.empty()) << "ffmpeg gave no frame";
    std::vector<uint16_t> deep(bytes.size() / 2);
    std::memcpy(deep.data(), bytes.data(), bytes.size());
    const auto rounded = [](uint16_t v) { return std::min((v + 2) >> 2, 255); };
    int64_t wrong = 0;
    for (int y = 0; y < luma.height; y++)
        for (int x = 0; x < luma.width; x++)
            wrong += luma.data[y * luma.stride + x] != rounded(deep[size_t(y) * luma.width + x]);
    const uint16_t* u = deep.data() + lumaSamples;
    const uint16_t* v = u + chromaSamples;
    for (int y = 0; y < chroma.height; y++)
        for (int x = 0; x < chroma.width; x++) {
            const uint8_t* pair = chroma.data + y * chroma.stride + x * chroma.step;
            wrong += pair[0] != rounded(u[size_t(y) * chroma.width + x]);
            wrong += pair[1] != rounded(v[size_t(y) * chroma.width + x]);
        }
    EXPECT_EQ(wrong, 0);
}

// A frame's sample as 8 bits: a deeper one rounded as the reader narrows, U and V
// from interleaved pairs or their own planes.
static int sample8(const Yuv& f, int plane, int x, int y) {
    const YuvPlane& p = f.planes[plane == 0 ? 0 : f.planar ? plane : 1];
    const uint8_t* row = p.data + size_t(y) * size_t(p.stride);
    if (f.bitDepth > 8) return std::min((reinterpret_cast<const uint16_t*>(row)[x] + 2) >> 2, 255);
    return row[size_t(x) * size_t(p.step) + (plane == 2 && !f.planar ? 1 : 0)];
}

static int64_t differentSamples(const Yuv& a, const Yuv& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int64_t wrong = 0;
    for (int plane = 0; plane < 3; plane++) {
        const int w = plane ? a.width / 2 : a.width, h = plane ? a.height / 2 : a.height;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) wrong += sample8(a, plane, x, y) != sample8(b, plane, x, y);
    }
    return wrong;
}

// The scan's frames are the decoder's own pictures where they are 4:2:0 planar, and
// converted where not: the same samples and times as read gives, and a lent picture
// stays readable after the reader has moved on and closed.
TEST(Reader, FramesAsDecodedAreReadsFramesWithoutACopy) {
    struct Case {
        const char* file;
        bool lent;
        int32_t bitDepth;
    } cases[] = {{"10bit.mp4", true, 10}, {"signing.mp4", true, 8}, {"signing-fullrange.mp4", true, 8},
                 {"422.mp4", false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VideoInfo info, info2;
        ReaderPtr copied = open(c.file, info), lent = open(c.file, info2);
        ASSERT_TRUE(copied && lent);
        Yuv first, firstLent;
        Failure failure;
        int64_t t = 0, t2 = 0;
        for (int i = 0; i < 12; i++) {
            Yuv a, b;
            ASSERT_EQ(read(*copied, a, t, failure), ReadOutcome::Frame) << failure.sentence;
            ASSERT_EQ(readAsDecoded(*lent, b, t2, failure), ReadOutcome::Frame) << failure.sentence;
            EXPECT_EQ(t2, t);
            EXPECT_EQ(b.storage.empty(), c.lent);
            EXPECT_EQ(b.bitDepth, c.bitDepth);
            EXPECT_EQ(b.fullRange, a.fullRange);
            EXPECT_EQ(b.colour.transfer, a.colour.transfer);
            EXPECT_EQ(b.colour.matrix, a.colour.matrix);
            EXPECT_EQ(differentSamples(a, b), 0) << "frame " << i;
            if (i == 0) {
                first = std::move(a);
                firstLent = std::move(b);
            }
        }
        lent.reset();
        EXPECT_EQ(differentSamples(first, firstLent), 0);
    }
}

// Frames left out keep their times and places: reading with every unreferenced frame
// left out gives the times of reading every frame, NotDecoded exactly where a frame
// was unreferenced, and every other frame as it reads without leaving any out. The
// edit lists and the fragmented file shift times; 10bit.mp4 is H.264 High 10,
// hamilton-hevc.mp4 HEVC.
TEST(Reader, FramesLeftOutKeepTheirTimesAndTheOthersTheirPixels) {
    for (const char* file : {"signing-60fps.mp4", "signing-editlist-skip.mp4", "signing-editlist.mp4",
                             "fragmented.mp4", "10bit.mp4", "hamilton-hevc.mp4"}) {
        SCOPED_TRACE(file);
        VideoInfo info, info2;
        ReaderPtr every = open(file, info), some = open(file, info2);
        ASSERT_TRUE(every && some);
        int64_t asked = 0, unreferenced = 0;
        leaveOutPictures(*some, [&](int64_t, bool isUnreferenced) {
            ++asked;
            unreferenced += isUnreferenced ? 1 : 0;
            return true;
        });
        Failure failure;
        int64_t left = 0, decoded = 0;
        for (;;) {
            Yuv a, b;
            int64_t t = 0, t2 = 0;
            const ReadOutcome whole = read(*every, a, t, failure);
            ASSERT_NE(whole, ReadOutcome::Error) << failure.sentence;
            const ReadOutcome part = readAsDecoded(*some, b, t2, failure);
            ASSERT_NE(part, ReadOutcome::Error) << failure.sentence;
            if (whole == ReadOutcome::End) {
                EXPECT_EQ(part, ReadOutcome::End);
                break;
            }
            ASSERT_NE(part, ReadOutcome::End);
            EXPECT_EQ(t2, t);
            if (part == ReadOutcome::NotDecoded) {
                ++left;
            } else {
                ++decoded;
                EXPECT_EQ(differentSamples(a, b), 0) << "at " << t;
            }
        }
        EXPECT_GT(asked, 0);
        // Every unreferenced frame asked about is left out (the first few are read
        // while opening, before anything is left out).
        EXPECT_EQ(left, unreferenced);
        EXPECT_GT(decoded, 0);
        EXPECT_GT(left, 0);
    }
}

// Seeking lands on the first frame at or after the time, also next to key frames where
// a seek by decode time would miss frames, and reading goes on from there.
TEST(Reader, SeekLandsOnTheFirstFrameAtOrAfterTheTime) {
    struct Case {
        const char* file;
        std::vector<size_t> keys;  // key frames, in frames handed out
    } cases[] = {
        {"signing-60fps.mp4", {121}},     {"scene-cut.mp4", {81, 91}},     {"signing-editlist-skip.mp4", {45}},
        {"hamilton.mp4", {120}},          {"signing-editlist.mp4", {61}},  {"fragmented.mp4", {61}},
        {"signing-vfr.mp4", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VideoInfo info;
        ReaderPtr r = open(c.file, info);
        if (!r) continue;
        const std::vector<int64_t> times = readAllTimes(*r);
        ASSERT_GT(times.size(), 10u);
        // Around key frames a seek by decode time would miss the frames just before.
        std::vector<size_t> picks = {0, times.size() / 2, times.size() - 1};
        for (size_t key : c.keys)
            for (size_t k = key - 2; k <= key + 1; k++) picks.push_back(k);
        Yuv frame;
        int64_t t;
        Failure failure;
        for (size_t k : picks) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(seek(*r, times[k], failure)) << failure.sentence;
            ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
            EXPECT_EQ(t, times[k]);
            // Just past a frame's time gives the next frame.
            if (k + 1 < times.size()) {
                ASSERT_TRUE(seek(*r, times[k] + 10000, failure)) << failure.sentence;
                ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
                EXPECT_EQ(t, times[k + 1]);
                if (k + 2 < times.size()) {
                    ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
                    EXPECT_EQ(t, times[k + 2]);
                }
            }
        }
        // Before the first frame: the first frame. Past the end: nothing.
        ASSERT_TRUE(seek(*r, 0, failure)) << failure.sentence;
        ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
        EXPECT_EQ(t, times[0]);
        ASSERT_TRUE(seek(*r, times.back() + 10000000, failure)) << failure.sentence;
        EXPECT_EQ(read(*r, frame, t, failure), ReadOutcome::End);
        ASSERT_TRUE(seek(*r, times.back() + 5001, failure)) << failure.sentence;
        EXPECT_EQ(read(*r, frame, t, failure), ReadOutcome::End);
        // Within half a millisecond counts as at the time.
        ASSERT_TRUE(seek(*r, times.back() + 5000, failure)) << failure.sentence;
        ASSERT_EQ(read(*r, frame, t, failure), ReadOutcome::Frame) << failure.sentence;
        EXPECT_EQ(t, times.back());
    }
}

struct Pulled {
    int64_t frames = 0, soundSamples = 0, soundUnits = 0;
    int64_t firstSound = 0;         // the first sound sample's time as the decoder stamped it
    std::vector<int64_t> soundTimes;  // every sound sample's time on the time line
    bool sawSound = false;
};

// What the writer sees when it pulls samples of both streams.
static Pulled pullEverything(Reader& r) {
    Pulled p;
    const SoundPlan plan = soundPlan(r);
    bool videoEnded = false, soundEnded = false;
    while (!(videoEnded && soundEnded)) {
        TimedSample timed;
        Failure failure;
        const bool ok = nextSample(r, timed, failure);
        EXPECT_TRUE(ok) << failure.sentence;
        if (!ok) break;
        const SourceSample& s = timed.sample;
        if (s.end) (s.stream == StreamKind::Video ? videoEnded : soundEnded) = true;
        if (s.stream == StreamKind::Video && s.frame) p.frames++;
        if (s.stream == StreamKind::Sound && (s.frame || s.packet)) {
            if (!p.sawSound) p.firstSound = s.time, p.sawSound = true;
            p.soundTimes.push_back(timed.time);
            p.soundUnits++;
            p.soundSamples += s.frame ? s.frame->nb_samples : 0;
            if (s.frame) {
                EXPECT_EQ(s.frame->format, AV_SAMPLE_FMT_S16);
                EXPECT_EQ(s.frame->sample_rate, plan.pcmRate);
                EXPECT_EQ(s.frame->ch_layout.nb_channels, plan.pcmChannels);
            }
        }
    }
    return p;
}

TEST(Reader, WriterGetsEverySoundPacketAndEveryFrame) {
    // AAC passes through: every packet, including those read while the first picture
    // was being decoded, at the index's times.
    for (const char* name : {"signing.mp4", "hamilton.mp4", "signing-editlist-skip.mp4"}) {
        SCOPED_TRACE(name);
        Mp4Index index;
        Failure failure;
        ASSERT_TRUE(readMp4Index(video(name), index, failure)) << failure.sentence;
        VideoInfo info;
        ReaderPtr r = openVideoForCopy(video(name), FileStamp(), info, failure);
        ASSERT_TRUE(r) << failure.sentence;
        EXPECT_EQ(soundPlan(*r).mode, AudioMode::Copy);
        Pulled p = pullEverything(*r);
        EXPECT_EQ(p.frames, int64_t(index.tracks[index.videoTrack].samples.size()));
        EXPECT_EQ(p.soundUnits, int64_t(index.tracks[index.soundTrack].sampleCount));
        EXPECT_EQ(p.firstSound, presentationTime(index, index.soundTrack, 0));
        std::vector<int64_t> expected;
        for (size_t i = 0; i < index.tracks[index.soundTrack].samples.size(); i++)
            expected.push_back(presentationTime(index, index.soundTrack, int64_t(i)));
        EXPECT_EQ(p.soundTimes, expected);
    }
    // Other sound is decoded to 16-bit PCM: about 4 s of it at 44.1 kHz stereo.
    VideoInfo info;
    Failure failure;
    ReaderPtr r = openVideoForCopy(video("hamilton-mp3.mp4"), FileStamp(), info, failure);
    ASSERT_TRUE(r) << failure.sentence;
    const SoundPlan plan = soundPlan(*r);
    EXPECT_EQ(plan.mode, AudioMode::ToAac);
    EXPECT_EQ(plan.pcmRate, 44100);
    EXPECT_EQ(plan.pcmChannels, 2);
    Pulled p = pullEverything(*r);
    EXPECT_EQ(p.frames, 95);
    EXPECT_NEAR(double(p.soundSamples) / 44100, 4.0, 0.1);
}

// Small videos made here with the ffmpeg command line, for cases no shared fixture has.
static std::string makeVideo(const std::string& dir, const std::string& name, const std::string& commands) {
    const std::string command = "cd '" + dir + "' && " + commands + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir + "/" + name;
}

static const char* const kEncode = "ffmpeg -nostdin -y -f lavfi -i testsrc=rate=30:duration=0.5:size=";

// A stream whose pictures change size partway through is refused in words when the
// new size arrives, whether they shrink or grow: cropping would cut the picture and
// scaling would move the faces away from where they were found.
TEST(Reader, FormatChangeMidStream) {
    const std::string dir = freshTempDir("reader-format-change");
    const std::string headers = " -c:v libx264 -preset ultrafast -x264-params repeat-headers=1 -pix_fmt yuv420p -f h264 ";
    makeVideo(dir, "shrink.mp4",
        std::string(kEncode) + "320x240" + headers + "a.h264 && " + kEncode + "160x120" + headers +
        "b.h264 && cat a.h264 b.h264 > ab.h264 && ffmpeg -nostdin -y -framerate 30 -i ab.h264 -c copy shrink.mp4 && "
        "cat b.h264 a.h264 > ba.h264 && ffmpeg -nostdin -y -framerate 30 -i ba.h264 -c copy grow.mp4");
    for (const auto& [name, width] : {std::pair<const char*, int32_t>{"shrink.mp4", 320}, {"grow.mp4", 160}}) {
        SCOPED_TRACE(name);
        VideoInfo info;
        Failure failure;
        ReaderPtr r = openVideo(dir + "/" + name, info, failure);
        ASSERT_TRUE(r) << failure.sentence;
        EXPECT_EQ(info.width, width);
        Yuv frame;
        int64_t t;
        ReadOutcome got;
        int32_t frames = 0;
        while ((got = read(*r, frame, t, failure)) == ReadOutcome::Frame) {
            EXPECT_EQ(frame.width, width);
            frames++;
        }
        EXPECT_EQ(got, ReadOutcome::Error);
        EXPECT_EQ(frames, 15);
        EXPECT_EQ(failure.sentence, kVideoChangesFormat);
    }
}

// HDR: the note, and the whole colour description handed on for the copy, which
// keeps 10 bits.
TEST(Reader, HdrVideoKeepsItsColour) {
    const std::string dir = freshTempDir("reader-hdr");
    const std::string path = makeVideo(dir, "hdr.mp4",
        std::string(kEncode) + "320x240 -c:v libx264 -preset ultrafast -pix_fmt yuv420p10le -color_trc smpte2084 "
                               "-color_primaries bt2020 -colorspace bt2020nc hdr.mp4");
    VideoInfo info;
    Failure failure;
    ReaderPtr r = openVideoForCopy(path, FileStamp(), info, failure);
    ASSERT_TRUE(r) << failure.sentence;
    EXPECT_EQ(info.notes, kNoteHdr);
    EXPECT_TRUE(info.tenBit);
    const VideoColour colour = copyColour(*r);
    EXPECT_EQ(colour.matrix, 9);
    EXPECT_EQ(colour.primaries, 9);
    EXPECT_EQ(colour.transfer, 16);
    EXPECT_EQ(colour.bitDepth, 10);
}

// A name with a colon is a file, not a URL of some protocol.
TEST(Reader, PathWithAColonIsAFile) {
    namespace fs = std::filesystem;
    const fs::path dir = freshTempDir("reader-colon");
    fs::copy_file(video("signing.mp4"), dir / "http:clip.mp4");
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    VideoInfo info;
    Failure failure;
    const ReaderPtr r = openVideo("http:clip.mp4", info, failure);
    fs::current_path(before);
    EXPECT_NE(r, nullptr) << failure.sentence;
}

// Sound FFmpeg can't decode: hamilton-mp3.mp4 with its sound entry renamed to an unknown
// code (and its decoder description hidden). The video still opens; the copy will be silent.
TEST(Reader, UndecodableSoundGivesTheSilentCopyNote) {
    std::ifstream in(video("hamilton-mp3.mp4"), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    const size_t moov = data.find("moov");
    ASSERT_NE(moov, std::string::npos);
    for (const char* box : {"mp4a", "esds"}) {
        const size_t at = data.find(box, moov);
        ASSERT_NE(at, std::string::npos) << box;
        data.replace(at, 4, "zzzz");
    }
    const std::string path = freshTempDir("reader-unknown-sound") + "/unknown-sound.mp4";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), out), data.size());
    std::fclose(out);

    VideoInfo info;
    Failure failure;
    ReaderPtr r = openVideo(path, info, failure);
    ASSERT_TRUE(r) << failure.sentence;
    EXPECT_EQ(info.audioCodec, "zzzz");
    EXPECT_FALSE(info.keepAudio);
    EXPECT_EQ(soundPlan(*r).mode, AudioMode::None);
    EXPECT_EQ(info.notes, kNoteSoundDropped);
    EXPECT_EQ(readAllTimes(*r).size(), 95u);
}

// The copy carries one video and one sound track; every other track is named in a
// note, so nothing goes missing without a word.
TEST(Reader, TracksTheCopyLeavesOutAreNamed) {
    const std::string dir = freshTempDir("reader-tracks");
    const std::string path = makeVideo(dir, "tracks.mp4",
        "printf '1\\n00:00:00,000 --> 00:00:00,400\\nhello\\n' > subs.srt && "
        "ffmpeg -nostdin -y -f lavfi -i testsrc=rate=10:duration=0.5:size=64x48 -f lavfi -i sine=duration=0.5 "
        "-f lavfi -i testsrc=rate=10:duration=0.5:size=32x32 -f lavfi -i sine=f=800:duration=0.5 -i subs.srt "
        "-map 0 -map 1 -map 2 -map 3 -map 4 -c:v libx264 -preset ultrafast -c:a aac -c:s mov_text "
        "-timecode 00:00:01:00 tracks.mp4");
    VideoInfo info;
    Failure failure;
    ReaderPtr r = openVideo(path, info, failure);
    ASSERT_TRUE(r) << failure.sentence;
    EXPECT_EQ(info.notes, "The copy leaves out a second video track, a second sound track, subtitles and timecode.");
    r = openVideo(video("signing.mp4"), info, failure);
    ASSERT_TRUE(r) << failure.sentence;
    EXPECT_EQ(info.notes, "") << "one video and one sound track: nothing to say";
}
