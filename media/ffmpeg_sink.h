#pragma once
// media/ffmpeg_sink: H.264 (libx264) or 10-bit HEVC (libx265) and AAC into an MP4 file, encoding on a
// thread of its own so that decoding the next frame overlaps encoding the last.
// The caller queues samples; waitForEncoder bounds the backlog. A call that fails
// says why in a Failure: the sentence the user reads (a full disk, or FFmpeg's
// text for anything else), this file's call and FFmpeg's code. After a failure
// inside the encoder thread every later call fails with it, so it surfaces at the
// next write or at the end. Internal to media/.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/yuv.h"
#include "media/video_colour.h"

struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct Sink;

// Times and durations handed to the sink are in 100 ns units.
struct SinkVideo {
    int32_t width = 0, height = 0;      // visible size, even
    int32_t rateNum = 30, rateDen = 1;  // frame rate
    int64_t bitrate = 0;                // mean bit rate, bits per second
    int32_t gop = 1;                    // largest distance between key frames, in frames
    int32_t rotation = 0;               // clockwise turn for display: 0, 90, 180, 270
    int32_t sarNum = 1, sarDen = 1;     // sample aspect ratio
    bool tenBit = false;                // HEVC Main 10 (tagged hvc1) instead of 8-bit H.264
    VideoColour colour;                 // written into the stream and the MP4 colour box
};

// The sentence for a writer call that failed with an AVERROR code: the disk-space
// one for a full disk, quota or file-size limit, else one with FFmpeg's text.
void failSave(Failure& failure, const char* call, int code);

// Frees everything; queued work is dropped. Null is allowed. The file stays as it is.
void closeSink(Sink* sink);
struct CloseSink {
    void operator()(Sink* sink) const { closeSink(sink); }
};
using SinkPtr = std::unique_ptr<Sink, CloseSink>;

// The writer over a file open for writing (its descriptor stays the caller's, open
// until the sink is closed); null with why.
SinkPtr openSink(int fd, Failure& failure);

// Streams come before beginWriting: video first, then at most one sound stream.
bool addVideoStream(Sink& sink, const SinkVideo& video, Failure& failure);
// AAC packets written unchanged; their time base is that of the source stream.
bool addCopiedSound(Sink& sink, const AVCodecParameters* source, int32_t timeBaseNum, int32_t timeBaseDen,
                    Failure& failure);
// Sound encoded to AAC at 192 kbit/s from decoded frames of this rate and channel count.
bool addEncodedSound(Sink& sink, int32_t sampleRate, int32_t channels, Failure& failure);
bool beginWriting(Sink& sink, Failure& failure);

// A video frame of the sink's; freed unless handed to writeVideoSample.
void freeVideoFrame(AVFrame* frame);
struct FreeVideoFrame {
    void operator()(AVFrame* frame) const { freeVideoFrame(frame); }
};
using SinkFrame = std::unique_ptr<AVFrame, FreeVideoFrame>;

// A packed frame of the video's size, NV12 or 10-bit planar, for the caller to fill
// in place (view lays a Yuv over its bytes, with the stream's colour codes) and hand to writeVideoSample. Null with why.
SinkFrame newVideoFrame(Sink& sink, Yuv& view, Failure& failure);
// Takes the frame in every case. duration <= 0: one frame at the nominal rate.
bool writeVideoSample(Sink& sink, SinkFrame frame, int64_t time, int64_t duration, Failure& failure);
// Takes a reference to the packet's data (the caller keeps its packet).
bool writeCopiedSound(Sink& sink, const AVPacket& packet, int64_t time, Failure& failure);
// Takes a reference to the decoded frame (any sample format, the stream's rate and channels).
// A frame that starts later than the sound so far leaves a gap, written as silence.
bool writeEncodedSound(Sink& sink, const AVFrame& frame, int64_t time, Failure& failure);

// Blocks until at most `allowance` queued video frames wait for the encoder or
// the sink has failed (true), or until the encoder has taken no frame for
// `stalledMs` (false).
bool waitForEncoder(Sink& sink, int64_t allowance, int32_t stalledMs);

// Drains the encoders and completes the file. goOn is asked while it waits and
// between frames; when it says stop, the queued frames are dropped and the call
// ends at once, false with an empty failure.
bool finalizeSink(Sink& sink, const std::function<bool()>& goOn, Failure& failure);
