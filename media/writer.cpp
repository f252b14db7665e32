// media/writer: reads the source sample by sample, hands each frame to the caller's
// step and queues it for the sink, with the sound beside it. Runs on the save job's
// thread; owns its Reader and sink.
#include "media/writer.h"

#include <algorithm>

#include "base/sentences.h"
#include "media/copy_settings.h"
#include "media/ffmpeg_sink.h"
#include "media/reader.h"
#include "media/reader_samples.h"

namespace {

struct CopyState {
    bool videoEnded = false;
    bool soundDone = false;
    bool sawVideo = false;
    int64_t allowance = 16;  // video frames the encoder may lag behind; writeVideo sets it by frame size
    double fraction = 0;
};

// Waits while the encoder lags more than the allowance behind, however long it takes:
// a 4K frame through libx265 can take over a second on two cores, and frames read
// ahead of it would pile up in memory. A stop is still seen every 200 ms. False when
// the user stopped.
bool throttle(Sink& sink, const WriteHooks& hooks, const CopyState& state) {
    while (!waitForEncoder(sink, state.allowance, 200))
        if (!hooks.onProgress(std::clamp(state.fraction, 0.0, 1.0))) return false;
    return true;
}

// One video sample: the frame goes through the callback into the encoder at its own
// time, the one the scan gave the same frame. Sets wrote.
bool copyVideoSample(Reader& reader, const VideoInfo& info, Sink& sink, const TimedSample& s,
                     const WriteHooks& hooks, CopyState& state, bool& wrote, Failure& failure) {
    if (s.sample.frame) state.sawVideo = true;
    if (s.sample.frame && !s.early) {
        Yuv frame;
        SinkFrame held = newVideoFrame(sink, frame, failure);
        if (!held || !copyFrame(reader, s, frame, failure)) return false;
        hooks.onFrame(frame, s.time);
        if (!writeVideoSample(sink, std::move(held), s.time, s.sample.duration, failure)) return false;
        if (!throttle(sink, hooks, state)) {
            failure = Failure();
            return false;
        }
        state.fraction = info.duration > 0 ? double(s.time) / double(info.duration) : 0;
        wrote = true;
    }
    if (s.sample.end) state.videoEnded = true;
    return true;
}

bool copySoundSample(const VideoInfo& info, Sink& sink, const TimedSample& s, CopyState& state, bool& wrote,
                     Failure& failure) {
    const SourceSample& sample = s.sample;
    if (sample.frame || sample.packet) {
        // One frame before the start is kept: the decoder needs it for the first sound at the
        // start. Sound before the start goes in at its negative time; the muxer's edit list
        // then hides it, as the source's did. A sample of unknown length at or after the
        // start is kept too.
        if (s.time >= 0 || s.time + 2 * sample.duration > 0) {
            // Packets are copied AAC, frames decoded sound; the sink refuses the other kind.
            const bool written = sample.packet ? writeCopiedSound(sink, *sample.packet, s.time, failure)
                                               : writeEncodedSound(sink, *sample.frame, s.time, failure);
            if (!written) return false;
            if (state.videoEnded) state.fraction = info.duration > 0 ? double(s.time) / double(info.duration) : 0;
            wrote = true;
        }
    }
    if (sample.end) state.soundDone = true;
    return true;
}

bool copyLoop(Reader& reader, const VideoInfo& info, Sink& sink, const WriteHooks& hooks, CopyState& state,
              Failure& failure) {
    state.soundDone = !info.keepAudio;
    while (!state.videoEnded || !state.soundDone) {
        TimedSample s;
        if (!nextSample(reader, s, failure)) return false;
        bool wrote = false;
        if (s.sample.stream == StreamKind::Video) {
            if (!copyVideoSample(reader, info, sink, s, hooks, state, wrote, failure)) return false;
        } else if (s.sample.stream == StreamKind::Sound) {
            if (!state.soundDone && !copySoundSample(info, sink, s, state, wrote, failure)) return false;
        } else {
            // Nothing more comes from the source; a stream that never said so has ended too.
            state.videoEnded = state.soundDone = true;
        }
        if (wrote && !hooks.onProgress(std::clamp(state.fraction, 0.0, 1.0))) {
            failure = Failure();
            return false;
        }
    }
    if (state.sawVideo) return true;
    fail(failure, kVideoHasNoFrames);
    return false;
}

// The copy's streams: the video as the source's, its sound copied or encoded.
bool addStreams(Reader& reader, const VideoInfo& info, Sink& sink, Failure& failure) {
    SinkVideo video;
    video.width = info.width;
    video.height = info.height;
    const FrameRate rate = frameRate(reader);
    video.rateNum = rate.num;
    video.rateDen = rate.den;
    video.bitrate = copyBitrate(video.width, video.height, info.fps, info.bitrate, info.codec);
    video.gop = keyFrameInterval(info.fps);
    // Frames are written as stored, so the display turn is carried over.
    video.rotation = info.rotation;
    video.colour = copyColour(reader);
    video.tenBit = info.tenBit;
    sampleAspect(reader, video.sarNum, video.sarDen);
    if (!addVideoStream(sink, video, failure)) return false;
    const SoundPlan sound = soundPlan(reader);
    if (sound.mode == AudioMode::Copy)
        return addCopiedSound(sink, sound.parameters, sound.timeBaseNum, sound.timeBaseDen, failure);
    if (sound.mode == AudioMode::ToAac)
        return addEncodedSound(sink, sound.pcmRate > 0 ? sound.pcmRate : 48000,
                               sound.pcmChannels > 0 ? sound.pcmChannels : 2, failure);
    return true;
}

}  // namespace

bool writeVideo(const std::string& source, const FileStamp& scanned, int output, const WriteHooks& hooks,
                Failure& failure) {
    failure = Failure();
    VideoInfo info;
    ReaderPtr reader = openVideoForCopy(source, scanned, info, failure);
    if (!reader) return false;
    SinkPtr sink = openSink(output, failure);
    CopyState state;
    // At most about 100 MB of frames wait for the encoder (16 of 1080p, 4 of 4K in 10
    // bits): reading a frame takes far less time than encoding it, so a few keep it busy.
    const int64_t frameBytes = int64_t(info.width) * info.height * 3 / 2 * (info.tenBit ? 2 : 1);
    state.allowance = std::clamp<int64_t>((int64_t(100) << 20) / std::max<int64_t>(frameBytes, 1), 4, 16);
    if (!sink || !addStreams(*reader, info, *sink, failure) || !beginWriting(*sink, failure) ||
        !copyLoop(*reader, info, *sink, hooks, state, failure))
        return false;
    // Rewritten while it was copied: the frames read may be the new file's.
    if (!fileUnchanged(*reader, info)) {
        fail(failure, kSourceChanged);
        return false;
    }
    return finalizeSink(
        *sink, [&] { return hooks.onProgress(std::clamp(state.fraction, 0.0, 1.0)); }, failure);
}
