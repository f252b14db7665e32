// media/writer: one pass reads the source sample by sample, hands each frame to the
// caller's step and queues it for the sink; a first pass that fails or reorders
// frames is run again in software. Runs on the save job's thread; owns the pass's
// Reader and sink.
#include "media/writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/sentences.h"
#include "media/ffmpeg_sink.h"
#include "media/mp4_index.h"
#include "media/reader.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {


// The sink, a sample and a frame not yet handed on are released on every way out,
// exceptions from the frame callback included.
struct SinkHolder {
    Sink* sink = nullptr;
    ~SinkHolder() { closeSink(sink); }
};
struct SampleHolder {
    SourceSample sample;
    ~SampleHolder() { releaseSample(sample); }
};
struct FrameHolder {
    AVFrame* frame = nullptr;
    ~FrameHolder() { av_frame_free(&frame); }
};

// Waits while the encoder lags more than the allowance behind. An encoder that makes
// no progress for 200 ms raises the allowance instead of holding the copy up.
void throttle(Sink& sink, int64_t& allowance) {
    if (!waitForEncoder(sink, allowance, 200)) allowance += 8;
}

// An NV12 Yuv over the sink's frame buffer: no storage of its own.
void layFrame(Yuv& yuv, uint8_t* y, uint8_t* uv, int32_t width, int32_t height, bool fullRange) {
    yuv.width = width;
    yuv.height = height;
    yuv.planar = 0;
    yuv.fullRange = fullRange ? 1 : 0;
    yuv.planes[0] = {y, width, height, width, 1};
    yuv.planes[1] = {uv, width / 2, height / 2, width, 2};
    yuv.planes[2] = {};
}

struct CopyState {
    bool videoEnded = false;
    bool soundDone = false;
    bool sawVideo = false;
    int64_t allowance = 16;
    double fraction = 0;
};

// One video sample: the frame goes through the callback into the encoder at its own
// time, the one the scan gave the same frame. Sets wrote.
PassOutcome copyVideoSample(Reader& reader, const VideoInfo& info, Sink& sink, SourceSample& sample,
                            const FrameCallback& onFrame, CopyState& state, bool& wrote, Failure& failure) {
    if ((sample.flags & SampleFormatChanged) && !refreshFormat(reader, false, failure)) return PassOutcome::Failed;
    if (sample.frame) {
        state.sawVideo = true;
        int64_t t = 0;
        if (placePicture(reader, sample, t)) {
            FrameHolder held{newVideoFrame(sink)};
            AVFrame* frame = held.frame;
            if (!frame) return saveErrorMessage(AVERROR(ENOMEM), "newVideoFrame", failure);
            Yuv yuv;
            layFrame(yuv, frame->data[0], frame->data[1], reader.visibleWidth, reader.visibleHeight, info.fullRange);
            if (!copyFrame(reader, sample.frame, frame->data[0], frame->data[1], failure)) return PassOutcome::Failed;
            onFrame(yuv, t);
            held.frame = nullptr;  // the sink takes it
            const int ret = writeVideoSample(sink, frame, t, sample.duration);
            if (ret < 0) return saveErrorMessage(ret, "writeVideoSample", failure);
            throttle(sink, state.allowance);
            state.fraction = info.duration > 0 ? double(t) / double(info.duration) : 0;
            wrote = true;
        }
    }
    if (sample.flags & SampleEnd) state.videoEnded = true;
    return PassOutcome::Done;
}

PassOutcome copySoundSample(Reader& reader, const VideoInfo& info, Sink& sink, SourceSample& sample,
                            CopyState& state, bool& wrote, Failure& failure) {
    if (sample.frame || sample.packet) {
        const int64_t d = sample.duration;
        const int64_t rebased = soundTime(reader, sample);
        // One frame before the start is kept: the decoder needs it for the first sound at the
        // start. Sound before the start goes in at its negative time; the muxer's edit list
        // then hides it, as the source's did. A sample of unknown length at or after the
        // start is kept too.
        if (rebased >= 0 || rebased + 2 * d > 0) {
            const bool copied = reader.audioMode == AudioMode::Copy && sample.packet;
            const int ret = copied         ? writeCopiedSound(sink, *sample.packet, rebased)
                            : sample.frame ? writeEncodedSound(sink, *sample.frame, rebased)
                                           : AVERROR(EINVAL);
            if (ret < 0) return saveErrorMessage(ret, copied ? "writeCopiedSound" : "writeEncodedSound", failure);
            if (state.videoEnded) state.fraction = info.duration > 0 ? double(rebased) / double(info.duration) : 0;
            wrote = true;
        }
    }
    if (sample.flags & SampleEnd) state.soundDone = true;
    return PassOutcome::Done;
}

PassOutcome copyLoop(Reader& reader, const VideoInfo& info, Sink& sink, const FrameCallback& onFrame,
                     const ProgressCallback& onProgress, Failure& failure) {
    CopyState state;
    state.soundDone = reader.audioMode == AudioMode::None;
    while (!state.videoEnded || !state.soundDone) {
        SampleHolder held;
        SourceSample& sample = held.sample;
        const uint32_t flags = readSourceSample(reader.source, sample);
        PassOutcome outcome = PassOutcome::Done;
        bool wrote = false;
        if (flags & SampleError) {
            fail(failure, kVideoDamaged, reader.source.failedCall, reader.source.failedCode);
            outcome = PassOutcome::Failed;
        } else if (sample.stream == StreamKind::Video) {
            outcome = copyVideoSample(reader, info, sink, sample, onFrame, state, wrote, failure);
        } else if (sample.stream == StreamKind::Sound) {
            if (!state.soundDone) outcome = copySoundSample(reader, info, sink, sample, state, wrote, failure);
        } else {
            // Nothing more comes from the source; a stream that never said so has ended too.
            state.videoEnded = state.soundDone = true;
        }
        if (outcome != PassOutcome::Done) return outcome;
        if (wrote && !onProgress(std::clamp(state.fraction, 0.0, 1.0))) {
            failure = Failure();
            return PassOutcome::Cancelled;
        }
    }
    if (!state.sawVideo) {
        fail(failure, kVideoHasNoFrames);
        return PassOutcome::Failed;
    }
    return PassOutcome::Done;
}

PassOutcome writePass(const std::string& source, const std::string& output, bool hardwareAllowed,
                      const FrameCallback& onFrame, const ProgressCallback& onProgress, Failure& failure) {
    failure = Failure();
    Reader reader;
    VideoInfo info;
    if (!configure(source, hardwareAllowed, true, reader, info, failure)) return PassOutcome::Failed;

    SinkHolder held;
    int ret = openSink(output, held.sink);
    if (ret < 0) return saveErrorMessage(ret, "openSink", failure);
    Sink& sink = *held.sink;

    SinkVideo video;
    video.width = reader.visibleWidth;
    video.height = reader.visibleHeight;
    video.rateNum = reader.rateNum;
    video.rateDen = reader.rateDen;
    video.bitrate = copyBitrate(video.width, video.height, info.fps, info.bitrate, info.codec);
    video.gop = keyFrameInterval(info.fps);
    // Frames are written as stored, so the display turn is carried over.
    video.rotation = info.rotation;
    video.fullRange = reader.fullRange;
    video.matrix = reader.matrix;
    video.primaries = reader.primaries;
    video.transfer = reader.transfer;
    if ((ret = addVideoStream(sink, video)) < 0) return saveErrorMessage(ret, "addVideoStream", failure);

    if (reader.audioMode == AudioMode::Copy) {
        const AVCodecParameters* params = sourceParameters(reader.source, reader.audioStream);
        if (!params) return saveErrorMessage(AVERROR(EINVAL), "sourceParameters", failure);
        const AVRational tb = reader.source.format->streams[reader.audioStream]->time_base;
        ret = addCopiedSound(sink, *params, tb.num, tb.den);
    } else if (reader.audioMode == AudioMode::ToAac) {
        ret = addEncodedSound(sink, reader.pcmRate > 0 ? reader.pcmRate : 48000,
                              reader.pcmChannels > 0 ? reader.pcmChannels : 2);
    }
    if (ret < 0) return saveErrorMessage(ret, reader.audioMode == AudioMode::Copy ? "addCopiedSound" : "addEncodedSound",
                                         failure);
    if ((ret = beginWriting(sink)) < 0) return saveErrorMessage(ret, "beginWriting", failure);

    const PassOutcome outcome = copyLoop(reader, info, sink, onFrame, onProgress, failure);
    if (outcome != PassOutcome::Done) return outcome;
    if ((ret = finalizeSink(sink)) < 0) return saveErrorMessage(ret, "finalizeSink", failure);
    closeSource(reader.source);  // the decoders go before the written file is read back
    return hasReorderedFrames(output) == Reordering::Uniform ? PassOutcome::Done : PassOutcome::Reordered;
}

}  // namespace

PassOutcome saveErrorMessage(int code, const char* call, Failure& failure) {
    if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG)) {
        fail(failure, kDiskFull, call, code);
        return PassOutcome::DiskFull;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    char sentence[AV_ERROR_MAX_STRING_SIZE + 64];
    std::snprintf(sentence, sizeof sentence, kVideoCouldntBeSaved, text);
    fail(failure, sentence, call, code);
    return PassOutcome::Failed;
}

int64_t copyBitrate(int32_t width, int32_t height, double fps, int64_t sourceBitrate, const std::string& codec) {
    const double pixels = double(width) * double(height) * fps;
    double base = 0.1 * pixels;
    if (sourceBitrate >= 1) base = codec == "hevc" ? double(sourceBitrate) * 1.6 : double(sourceBitrate);
    return int64_t(std::min(0.3 * pixels, std::max(0.05 * pixels, base)));
}

int32_t keyFrameInterval(double fps) {
    return std::max<int32_t>(1, int32_t(std::lround(2.0 * fps)));
}

bool writeVideo(const std::string& source, const std::string& output, const WriteHooks& hooks, Failure& failure) {
    for (const bool hardwareAllowed : {true, false}) {
        if (!hardwareAllowed && hooks.onSecondPass) hooks.onSecondPass();
        const PassOutcome outcome =
            writePass(source, output, hardwareAllowed, hooks.onFrame, hooks.onProgress, failure);
        switch (outcome) {
            case PassOutcome::Done: return true;
            case PassOutcome::DiskFull: return false;
            case PassOutcome::Cancelled: failure = Failure(); return false;
            case PassOutcome::Reordered:
                if (!hardwareAllowed) return true;  // the software result stands even if reordered
                break;
            case PassOutcome::Failed:
                if (!hardwareAllowed) return false;
                break;
        }
        failure = Failure();  // a failed first pass never shows its sentence
    }
    return false;
}
