#include "media/ffmpeg_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/paths.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

// The sound of a file decoded by the ffmpeg tool as mono 16-bit samples at 48 kHz.
std::vector<int16_t> decodedSound(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* pipe = popen(("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -ac 1 -ar 48000 -").c_str(), "r");
    if (!pipe) return samples;
    int16_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, sizeof(int16_t), 4096, pipe)) > 0) samples.insert(samples.end(), buffer, buffer + n);
    pclose(pipe);
    return samples;
}

double rms(const std::vector<int16_t>& s, double from, double to) {
    double sum = 0;
    const size_t a = size_t(from * 48000), b = std::min(s.size(), size_t(to * 48000));
    for (size_t i = a; i < b; i++) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

}  // namespace

// Decoded sound with a hole in it: the hole is kept as silence, not closed up.
TEST(Sink, EncodedSoundKeepsAGapAsSilence) {
    const std::string path = freshTempDir("sink-gap") + "/gap.mp4";
    Failure failure;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    SinkPtr sink = openSink(fd, failure);
    ASSERT_TRUE(sink) << failure.sentence;
    SinkVideo video;
    video.width = 64;
    video.height = 48;
    video.bitrate = 100000;
    video.gop = 60;
    ASSERT_TRUE(addVideoStream(*sink, video, failure)) << failure.sentence;
    ASSERT_TRUE(addEncodedSound(*sink, 48000, 2, failure)) << failure.sentence;
    ASSERT_TRUE(beginWriting(*sink, failure)) << failure.sentence;

    for (int i = 0; i < 60; i++) {  // 2 s of grey
        Yuv view;
        SinkFrame frame = newVideoFrame(*sink, view, failure);
        ASSERT_NE(frame, nullptr) << failure.sentence;
        ASSERT_EQ(view.planes[0].data, frame->data[0]);
        std::fill_n(frame->data[0], 64 * 48 * 3 / 2, uint8_t(128));
        ASSERT_TRUE(writeVideoSample(*sink, std::move(frame), i * 333333LL, 333333, failure)) << failure.sentence;
    }
    // A tone in 20 ms frames from 0 to 0.5 s and from 1.5 to 2 s.
    AVFrame* tone = av_frame_alloc();
    tone->format = AV_SAMPLE_FMT_S16;
    tone->sample_rate = 48000;
    av_channel_layout_default(&tone->ch_layout, 2);
    tone->nb_samples = 960;
    ASSERT_EQ(av_frame_get_buffer(tone, 0), 0);
    auto* pcm = reinterpret_cast<int16_t*>(tone->data[0]);
    for (int i = 0; i < 960; i++) pcm[2 * i] = pcm[2 * i + 1] = int16_t(8000 * std::sin(i * 2 * M_PI / 96));
    for (int k = 0; k < 100; k++) {
        if (k < 25 || k >= 75) {
            ASSERT_TRUE(writeEncodedSound(*sink, *tone, k * 200000LL, failure)) << failure.sentence;
        }
    }
    av_frame_free(&tone);
    EXPECT_TRUE(finalizeSink(*sink, [] { return true; }, failure)) << failure.sentence;
    sink.reset();
    close(fd);

    const std::vector<int16_t> sound = decodedSound(path);
    // Two seconds, give or take the encoder's priming and its last frame.
    EXPECT_NEAR(double(sound.size()) / 48000, 2.0, 0.05);
    EXPECT_GT(rms(sound, 0.1, 0.4), 3000);
    EXPECT_LT(rms(sound, 0.7, 1.3), 50);
    EXPECT_GT(rms(sound, 1.6, 1.9), 3000);
}

// Work after a failure, and calls out of order, are refused rather than crashing.
TEST(Sink, RefusesStreamsOutOfOrder) {
    const std::string path = freshTempDir("sink-order") + "/order.mp4";
    Failure failure;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    SinkPtr sink = openSink(fd, failure);
    ASSERT_TRUE(sink) << failure.sentence;
    EXPECT_FALSE(addEncodedSound(*sink, 48000, 2, failure));  // sound before video
    EXPECT_FALSE(beginWriting(*sink, failure));               // no video stream
    Yuv view;
    EXPECT_EQ(newVideoFrame(*sink, view, failure), nullptr);
    EXPECT_FALSE(finalizeSink(*sink, [] { return true; }, failure));  // never began
    EXPECT_STREQ(failure.call, "finalizeSink");
    sink.reset();
    close(fd);
}
