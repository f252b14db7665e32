#pragma once
// media/ffmpeg_sink: H.264 (libx264) and AAC into an MP4 file, encoding on a
// thread of its own so that decoding the next frame overlaps encoding the last.
// The caller queues samples; the sink's statistics tell how far the encoder lags
// so the caller can bound the backlog. Every call returns 0 or a negative
// AVERROR code; after a failure inside the encoder thread every later call
// returns that failure, so it surfaces at the next write or at the end.
#include <cstdint>
#include <string>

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
    bool fullRange = false;
    int32_t matrix = 2, primaries = 2, transfer = 2;  // AVColorSpace, AVColorPrimaries, AVColorTransferCharacteristic
};

// Creates the file (a failure to create it is returned here) and the writer.
int openSink(const std::string& path, Sink*& sink);
// Frees everything; queued work is dropped. Null is allowed. The file stays as it is.
void closeSink(Sink* sink);

// Streams come before beginWriting: video first, then at most one sound stream.
int addVideoStream(Sink& sink, const SinkVideo& video);
// AAC packets written unchanged; their time base is that of the source stream.
int addCopiedSound(Sink& sink, const AVCodecParameters& source, int32_t timeBaseNum, int32_t timeBaseDen);
// Sound encoded to AAC at 192 kbit/s from decoded frames of this rate and channel count.
int addEncodedSound(Sink& sink, int32_t sampleRate, int32_t channels);
int beginWriting(Sink& sink);

// A packed NV12 frame of the video's size (stride = width, UV right after Y),
// for the caller to fill in place and hand to writeVideoSample. Null when out of memory.
AVFrame* newVideoFrame(Sink& sink);
// Takes the frame in every case. duration <= 0: one frame at the nominal rate.
int writeVideoSample(Sink& sink, AVFrame* frame, int64_t time, int64_t duration);
// Takes a reference to the packet's data (the caller keeps its packet).
int writeCopiedSound(Sink& sink, const AVPacket& packet, int64_t time);
// Takes a reference to the decoded frame (any sample format, the stream's rate and channels).
// A frame that starts later than the sound so far leaves a gap, written as silence.
int writeEncodedSound(Sink& sink, const AVFrame& frame, int64_t time);

// Video frames queued so far, and those the encoder has taken.
int sinkStatistics(Sink& sink, int64_t& received, int64_t& encoded);

// Blocks until at most `allowance` queued video frames wait for the encoder or
// the sink has failed (true), or until the encoder has taken no frame for
// `stalledMs` (false).
bool waitForEncoder(Sink& sink, int64_t allowance, int32_t stalledMs);

// Drains the encoders and completes the file.
int finalizeSink(Sink& sink);
