// media/ffmpeg_sink: the MP4 muxer and the H.264 and AAC encoders behind a queue.
// The caller's thread queues frames and packets; one worker thread per sink
// encodes and muxes them and keeps the first failure. The sink owns every FFmpeg
// object it opens and every queued frame until the worker has used it.
#include "media/ffmpeg_sink.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "base/sentences.h"

namespace {

// Chosen by measuring speed against quality at the bit rates we write (see tools/).
constexpr const char* kPreset = "veryfast";
constexpr const char* kHevcPreset = "veryfast";
constexpr int64_t kSoundBitrate = 192000;
constexpr AVRational kTicks = {1, 10000000};  // 100 ns, the time unit of callers

// One unit of work for the encoder thread.
struct SinkWork {
    int32_t stream = -1;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t time = 0;
    int64_t duration = 0;
};

struct SinkStream {
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;  // null for copied sound
};

}  // namespace

struct Sink {
    AVFormatContext* format = nullptr;
    SinkStream streams[2];
    int32_t streamCount = 0;
    AVRational soundTimeBase = {1, 48000};
    bool soundCopied = false;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* soundFrame = nullptr;  // one encoder frame of resampled sound
    int64_t soundNext = INT64_MIN;  // pts of the next encoded sound frame
    AVPacket* packet = nullptr;     // encoder output scratch
    int fd = -1;                    // the file written, the caller's
    int64_t lastVideoPts = INT64_MIN;
    int64_t lastSoundPts = INT64_MIN;  // of copied sound
    int64_t frameTicks = 333333;    // one frame at the nominal rate, 100 ns
    AVBufferPool* framePool = nullptr;  // video frame buffers, reused once the encoder has read them
    std::deque<std::pair<int64_t, int64_t>> durations;  // (pts, duration) of frames in the encoder
    bool headerWritten = false;

    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable progressed;  // the worker took a video frame or failed
    std::deque<SinkWork> queue;
    bool stopping = false;  // under lock: the worker ends once the queue is empty
    int64_t received = 0;  // under lock
    int64_t encoded = 0;   // under lock
    int error = 0;         // under lock; sticky
};

namespace {

void freeWork(SinkWork& work) {
    av_frame_free(&work.frame);
    av_packet_free(&work.packet);
}

// Packets are made in the encoder's time base, or the source's for copies.
AVRational madeIn(const Sink& sink, int32_t index) {
    const SinkStream& s = sink.streams[index];
    return s.encoder ? s.encoder->time_base : sink.soundTimeBase;
}

int muxPacket(Sink& sink, int32_t index, AVPacket* packet) {
    SinkStream& s = sink.streams[index];
    packet->stream_index = s.stream->index;
    av_packet_rescale_ts(packet, madeIn(sink, index), s.stream->time_base);
    return av_interleaved_write_frame(sink.format, packet);  // takes the packet's data
}

// Muxes what the encoder has made. With goOn, it is asked before each packet
// (a flushing encoder makes one frame a call) and stopping gives AVERROR_EXIT.
int drainEncoder(Sink& sink, int32_t index, const std::function<bool()>* goOn = nullptr) {
    SinkStream& s = sink.streams[index];
    for (;;) {
        if (goOn && !(*goOn)()) return AVERROR_EXIT;
        int ret = avcodec_receive_packet(s.encoder, sink.packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
        if (ret < 0) return ret;
        AVPacket* out = sink.packet;
        if (index == 0) {
            // The encoder keeps times but not durations; frames come out in the order they went in.
            while (!sink.durations.empty() && sink.durations.front().first < out->pts) sink.durations.pop_front();
            if (!sink.durations.empty() && sink.durations.front().first == out->pts) {
                out->duration = sink.durations.front().second;
                sink.durations.pop_front();
            }
        }
        if ((ret = muxPacket(sink, index, out)) < 0) return ret;
    }
}

int encodeVideo(Sink& sink, SinkWork& work) {
    SinkStream& s = sink.streams[0];
    // The encoder refuses a time that does not rise; a clamped first frame can repeat one.
    int64_t pts = work.time;
    if (sink.lastVideoPts != INT64_MIN && pts <= sink.lastVideoPts) pts = sink.lastVideoPts + 1;
    sink.lastVideoPts = pts;
    work.frame->pts = pts;
    work.frame->pict_type = AV_PICTURE_TYPE_NONE;
    sink.durations.emplace_back(pts, work.duration > 0 ? work.duration : sink.frameTicks);
    int ret = avcodec_send_frame(s.encoder, work.frame);
    if (ret < 0) return ret;
    return drainEncoder(sink, 0);
}

// Encodes every whole encoder frame in the FIFO, and with flush the rest too.
int encodeQueued(Sink& sink, bool flush) {
    AVCodecContext* enc = sink.streams[1].encoder;
    const int size = enc->frame_size;
    while (av_audio_fifo_size(sink.fifo) >= size || (flush && av_audio_fifo_size(sink.fifo) > 0)) {
        AVFrame* frame = sink.soundFrame;
        av_frame_unref(frame);
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        frame->nb_samples = std::min(size, av_audio_fifo_size(sink.fifo));
        int ret = av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if (ret >= 0) ret = av_frame_get_buffer(frame, 0);
        if (ret < 0) return ret;
        if (av_audio_fifo_read(sink.fifo, (void**)frame->data, frame->nb_samples) < frame->nb_samples)
            return AVERROR_BUG;
        frame->pts = sink.soundNext;
        sink.soundNext += frame->nb_samples;
        ret = avcodec_send_frame(enc, frame);
        av_frame_unref(frame);
        if (ret < 0) return ret;
        if ((ret = drainEncoder(sink, 1)) < 0) return ret;
    }
    return 0;
}

int writeSilence(Sink& sink, int samples) {
    const AVCodecContext* enc = sink.streams[1].encoder;
    uint8_t** planes = nullptr;
    int ret = av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, samples,
                                                 enc->sample_fmt, 0);
    if (ret < 0) return ret;
    av_samples_set_silence(planes, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
    ret = av_audio_fifo_write(sink.fifo, (void**)planes, samples);
    av_freep(&planes[0]);
    av_freep(&planes);
    return ret;
}

// Resamples into the FIFO and encodes every whole encoder frame it holds.
int encodeSound(Sink& sink, SinkWork& work) {
    AVCodecContext* enc = sink.streams[1].encoder;
    const int64_t start = av_rescale_q_rnd(work.time, kTicks, enc->time_base, AV_ROUND_NEAR_INF);
    if (sink.soundNext == INT64_MIN) sink.soundNext = start;
    // A gap in the sound stays a gap: silence keeps what follows in step with the picture.
    // Differences within a millisecond are rounding, not gaps.
    int64_t gap = start - (sink.soundNext + av_audio_fifo_size(sink.fifo));
    if (gap > enc->sample_rate / 1000) {
        while (gap > 0) {  // a second at a time, so a long gap needs no large buffer
            const int part = int(std::min<int64_t>(gap, enc->sample_rate));
            int ret = writeSilence(sink, part);
            if (ret >= 0) ret = encodeQueued(sink, false);
            if (ret < 0) return ret;
            gap -= part;
        }
    }
    const int room = swr_get_out_samples(sink.resampler, work.frame->nb_samples);
    if (room < 0) return room;
    uint8_t** planes = nullptr;
    int ret = av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, room,
                                                 enc->sample_fmt, 0);
    if (ret < 0) return ret;
    const int got = swr_convert(sink.resampler, planes, room, (const uint8_t**)work.frame->extended_data,
                                work.frame->nb_samples);
    ret = got < 0 ? got : av_audio_fifo_write(sink.fifo, (void**)planes, got);
    av_freep(&planes[0]);
    av_freep(&planes);
    if (ret < 0) return ret;
    return encodeQueued(sink, false);
}

int copySound(Sink& sink, SinkWork& work) {
    int64_t pts = av_rescale_q_rnd(work.time, kTicks, sink.soundTimeBase, AV_ROUND_NEAR_INF);
    // The muxer refuses a time that does not rise; damaged sources can repeat one.
    if (sink.lastSoundPts != INT64_MIN && pts <= sink.lastSoundPts) pts = sink.lastSoundPts + 1;
    // Some sources give no durations (fragmented files); the last packet would then
    // end the track one frame early, so such a packet lasts as long as the gap before it.
    if (work.packet->duration <= 0 && sink.lastSoundPts != INT64_MIN) work.packet->duration = pts - sink.lastSoundPts;
    sink.lastSoundPts = pts;
    work.packet->pts = work.packet->dts = pts;
    return muxPacket(sink, 1, work.packet);
}

int doWork(Sink& sink, SinkWork& work) {
    if (work.stream == 0) return encodeVideo(sink, work);
    return sink.soundCopied ? copySound(sink, work) : encodeSound(sink, work);
}

void runWorker(Sink* sink) {
    for (;;) {
        SinkWork work;
        {
            std::unique_lock<std::mutex> hold(sink->lock);
            sink->wake.wait(hold, [&] { return !sink->queue.empty() || sink->stopping; });
            if (sink->queue.empty()) return;
            work = sink->queue.front();
            sink->queue.pop_front();
        }
        int failed;
        {
            std::lock_guard<std::mutex> hold(sink->lock);
            failed = sink->error;
        }
        int ret = failed;
        if (!failed) {
            try {
                ret = doWork(*sink, work);
            } catch (const std::bad_alloc&) {
                // An exception must not leave this thread; the next write or the end reports it.
                ret = AVERROR(ENOMEM);
            }
        }
        freeWork(work);
        std::lock_guard<std::mutex> hold(sink->lock);
        if (ret < 0 && !sink->error) sink->error = ret;
        if (work.stream == 0) sink->encoded += 1;
        if (work.stream == 0 || ret < 0) sink->progressed.notify_all();
    }
}

// Queues work for the encoder thread; the work is freed here when the sink has failed.
int queueWork(Sink& sink, SinkWork work) {
    if (!sink.worker.joinable()) {
        freeWork(work);
        return AVERROR(EINVAL);
    }
    std::lock_guard<std::mutex> hold(sink.lock);
    if (sink.error) {
        freeWork(work);
        return sink.error;
    }
    try {
        sink.queue.push_back(work);
    } catch (const std::bad_alloc&) {
        freeWork(work);
        throw;
    }
    if (work.stream == 0) sink.received += 1;
    sink.wake.notify_one();
    return 0;
}

void stopWorker(Sink& sink) {
    if (!sink.worker.joinable()) return;
    {
        // A flag, not an end marker in the queue: stopping allocates nothing, so it is
        // safe while an exception for a memory shortage unwinds.
        std::lock_guard<std::mutex> hold(sink.lock);
        sink.stopping = true;
        sink.wake.notify_one();
    }
    sink.worker.join();
}

int openEncoder(Sink& sink, AVCodecContext* enc) {
    if (sink.format->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return avcodec_open2(enc, enc->codec, nullptr);
}

// A failed call of this file, with the sentence for it: false, for the caller to return.
bool failed(Failure& failure, const char* call, int code) {
    failSave(failure, call, code);
    return false;
}

// The outcome of a call of this file that gave 0 or an AVERROR code.
bool succeeded(int code, const char* call, Failure& failure) {
    return code >= 0 || failed(failure, call, code);
}

}  // namespace

void failSave(Failure& failure, const char* call, int code) {
    if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG)) {
        fail(failure, kDiskFull, call, code);
        return;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    char sentence[AV_ERROR_MAX_STRING_SIZE + 64];
    std::snprintf(sentence, sizeof sentence, kVideoCouldntBeSaved, text);
    fail(failure, sentence, call, code);
}

// The muxer writes through the caller's descriptor: FFmpeg never sees a file
// name, so no name can choose one of its protocols.
static int writeBytes(void* opaque, uint8_t* data, int size) {
    const int fd = *static_cast<int*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
    }
    return size;
}

static int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Flushes and frees the muxer's byte stream; the descriptor stays the caller's.
static int closeBytes(Sink& sink) {
    AVIOContext*& io = sink.format->pb;
    if (!io) return 0;
    avio_flush(io);
    const int ret = io->error;
    av_freep(&io->buffer);
    avio_context_free(&io);
    return ret;
}

SinkPtr openSink(int fd, Failure& failure) {
    // A file-size limit must end in an error we can report, not in a killed program.
    signal(SIGXFSZ, SIG_IGN);
    SinkPtr sink(new Sink);
    sink->fd = fd;
    int ret = avformat_alloc_output_context2(&sink->format, nullptr, "mp4", nullptr);
    if (ret >= 0) {
        constexpr int kBufferSize = 1 << 16;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        sink->format->pb =
            buffer ? avio_alloc_context(buffer, kBufferSize, 1, &sink->fd, nullptr, writeBytes, seekBytes) : nullptr;
        if (!sink->format->pb) {
            av_free(buffer);
            ret = AVERROR(ENOMEM);
        }
    }
    if (ret >= 0 && !(sink->packet = av_packet_alloc())) ret = AVERROR(ENOMEM);
    if (!succeeded(ret, "openSink", failure)) return nullptr;
    return sink;
}

void closeSink(Sink* sink) {
    if (!sink) return;
    {
        // Work still queued is dropped, so a stopped copy ends without encoding it.
        std::lock_guard<std::mutex> hold(sink->lock);
        for (SinkWork& work : sink->queue) freeWork(work);
        sink->queue.clear();
    }
    stopWorker(*sink);
    for (SinkStream& s : sink->streams) avcodec_free_context(&s.encoder);
    swr_free(&sink->resampler);
    if (sink->fifo) av_audio_fifo_free(sink->fifo);
    av_frame_free(&sink->soundFrame);
    av_packet_free(&sink->packet);
    av_buffer_pool_uninit(&sink->framePool);  // frees each buffer once it comes back
    if (sink->format) {
        closeBytes(*sink);
        avformat_free_context(sink->format);
    }
    delete sink;
}

// x265's own form of the HDR light levels, which it writes as SEI messages.
static std::string lightParameters(const LightLevels& l) {
    std::string text;
    char part[256];
    if (l.mastering) {
        std::snprintf(part, sizeof part, "master-display=G(%d,%d)B(%d,%d)R(%d,%d)WP(%d,%d)L(%lld,%lld):",
                      l.primaries[0][0], l.primaries[0][1], l.primaries[1][0], l.primaries[1][1], l.primaries[2][0],
                      l.primaries[2][1], l.whitePoint[0], l.whitePoint[1], (long long)l.maxLuminance,
                      (long long)l.minLuminance);
        text += part;
    }
    if (l.contentLight) {
        std::snprintf(part, sizeof part, "max-cll=%d,%d:", l.maxCll, l.maxFall);
        text += part;
    }
    return text + "log-level=none";
}

// x265 keeps every frame of its look-ahead in 16-bit samples, about 48 MB a 4K frame
// (a 4K copy's peak fell by 480 MB from 15 frames to 5). Past 1080p the look-ahead is
// shortened to about 128 MB of source frames (5 of 4K); the 4K measuring clip's copy
// then keeps 63.1 dB against the source instead of 63.5 at the same bit rate.
static std::string lookaheadParameter(const SinkVideo& video) {
    const int64_t frameBytes = int64_t(video.width) * video.height * 3;
    const int64_t frames = std::clamp<int64_t>((int64_t(128) << 20) / std::max<int64_t>(frameBytes, 1), 5, 15);
    return frames < 15 ? "rc-lookahead=" + std::to_string(frames) + ":" : std::string();
}

static int addVideo(Sink& sink, const SinkVideo& video) {
    if (sink.streamCount != 0 || sink.headerWritten) return AVERROR(EINVAL);
    const AVCodec* codec = avcodec_find_encoder_by_name(video.tenBit ? "libx265" : "libx264");
    if (!codec) return AVERROR_ENCODER_NOT_FOUND;
    SinkStream& s = sink.streams[0];
    s.stream = avformat_new_stream(sink.format, nullptr);
    s.encoder = avcodec_alloc_context3(codec);
    if (!s.stream || !s.encoder) return AVERROR(ENOMEM);
    AVCodecContext* enc = s.encoder;
    enc->width = video.width;
    enc->height = video.height;
    enc->pix_fmt = video.tenBit ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_NV12;
    enc->sample_aspect_ratio = {video.sarNum, video.sarDen};
    enc->time_base = kTicks;
    enc->framerate = {video.rateNum, video.rateDen};
    // libx264 counts whole kbit/s and refuses 0, which the rate rule gives the tiniest videos.
    enc->bit_rate = std::max<int64_t>(video.bitrate, 1000);
    enc->gop_size = video.gop;
    enc->max_b_frames = 0;
    enc->field_order = AV_FIELD_PROGRESSIVE;
    enc->color_range = video.colour.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    enc->colorspace = AVColorSpace(video.colour.matrix);
    enc->color_primaries = AVColorPrimaries(video.colour.primaries);
    enc->color_trc = AVColorTransferCharacteristic(video.colour.transfer);
    enc->chroma_sample_location = AVChromaLocation(video.colour.chromaLocation);
    if (video.tenBit) {
        av_opt_set(enc->priv_data, "preset", kHevcPreset, 0);
        // Main 10 with no B-frames, as the H.264 copies; the light levels go in as SEI.
        av_opt_set(enc->priv_data, "x265-params",
                   ("profile=main10:bframes=0:" + lookaheadParameter(video) + lightParameters(video.colour.light)).c_str(), 0);
        enc->profile = FF_PROFILE_HEVC_MAIN_10;
        enc->codec_tag = MKTAG('h', 'v', 'c', '1');  // what phones and browsers expect
    } else {
        av_opt_set(enc->priv_data, "profile", "high", 0);
        av_opt_set(enc->priv_data, "preset", kPreset, 0);
        // libavcodec's default is one thread, which leaves x264 to a single core; let it
        // choose, as ffmpeg does (x265 runs its own thread pool either way).
        enc->thread_count = 0;
    }
    sink.frameTicks = av_rescale(10000000, video.rateDen, video.rateNum);
    int ret = openEncoder(sink, enc);
    if (ret < 0) return ret;
    if ((ret = avcodec_parameters_from_context(s.stream->codecpar, enc)) < 0) return ret;
    s.stream->time_base = enc->time_base;
    s.stream->avg_frame_rate = enc->framerate;
    s.stream->sample_aspect_ratio = enc->sample_aspect_ratio;
    if (video.rotation) {
        auto* matrix = (int32_t*)av_stream_new_side_data(s.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (!matrix) return AVERROR(ENOMEM);
        // This FFmpeg reads a matrix set for angle a back as -a, the sign its readers (and
        // ours) take for a clockwise turn: 90 writes the phone's 0,1,-1,0.
        av_display_rotation_set(matrix, double(video.rotation));
    }
    sink.streamCount = 1;
    return 0;
}

bool addVideoStream(Sink& sink, const SinkVideo& video, Failure& failure) {
    return succeeded(addVideo(sink, video), "addVideoStream", failure);
}

static int addCopied(Sink& sink, const AVCodecParameters* source, int32_t timeBaseNum, int32_t timeBaseDen) {
    if (sink.streamCount != 1 || sink.headerWritten || !source || timeBaseNum <= 0 || timeBaseDen <= 0)
        return AVERROR(EINVAL);
    SinkStream& s = sink.streams[1];
    s.stream = avformat_new_stream(sink.format, nullptr);
    if (!s.stream) return AVERROR(ENOMEM);
    int ret = avcodec_parameters_copy(s.stream->codecpar, source);
    if (ret < 0) return ret;
    s.stream->codecpar->codec_tag = 0;
    sink.soundTimeBase = {timeBaseNum, timeBaseDen};
    s.stream->time_base = sink.soundTimeBase;
    sink.soundCopied = true;
    sink.streamCount = 2;
    return 0;
}

bool addCopiedSound(Sink& sink, const AVCodecParameters* source, int32_t timeBaseNum, int32_t timeBaseDen,
                    Failure& failure) {
    return succeeded(addCopied(sink, source, timeBaseNum, timeBaseDen), "addCopiedSound", failure);
}

static int addEncoded(Sink& sink, int32_t sampleRate, int32_t channels) {
    if (sink.streamCount != 1 || sink.headerWritten || sampleRate <= 0 || channels <= 0) return AVERROR(EINVAL);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return AVERROR_ENCODER_NOT_FOUND;
    SinkStream& s = sink.streams[1];
    s.stream = avformat_new_stream(sink.format, nullptr);
    s.encoder = avcodec_alloc_context3(codec);
    sink.soundFrame = av_frame_alloc();
    if (!s.stream || !s.encoder || !sink.soundFrame) return AVERROR(ENOMEM);
    AVCodecContext* enc = s.encoder;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = sampleRate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = kSoundBitrate;
    enc->time_base = {1, sampleRate};
    int ret = openEncoder(sink, enc);
    if (ret < 0) return ret;
    if ((ret = avcodec_parameters_from_context(s.stream->codecpar, enc)) < 0) return ret;
    s.stream->time_base = enc->time_base;
    sink.soundTimeBase = enc->time_base;
    sink.fifo = av_audio_fifo_alloc(enc->sample_fmt, channels, enc->frame_size);
    if (!sink.fifo) return AVERROR(ENOMEM);
    sink.streamCount = 2;
    return 0;
}

bool addEncodedSound(Sink& sink, int32_t sampleRate, int32_t channels, Failure& failure) {
    return succeeded(addEncoded(sink, sampleRate, channels), "addEncodedSound", failure);
}

bool beginWriting(Sink& sink, Failure& failure) {
    if (sink.streamCount < 1 || sink.headerWritten) return failed(failure, "beginWriting", AVERROR(EINVAL));
    const int ret = avformat_write_header(sink.format, nullptr);
    if (ret < 0) return failed(failure, "beginWriting", ret);
    sink.headerWritten = true;
    // The muxer may pick other time bases; encoders keep theirs and packets are rescaled.
    sink.worker = std::thread(runWorker, &sink);
    return true;
}

void freeVideoFrame(AVFrame* frame) {
    av_frame_free(&frame);
}

SinkFrame newVideoFrame(Sink& sink, Yuv& view, Failure& failure) {
    const AVCodecContext* enc = sink.streams[0].encoder;
    if (!enc) {
        failed(failure, "newVideoFrame", AVERROR(EINVAL));
        return nullptr;
    }
    const int w = enc->width, h = enc->height;
    const bool deep = enc->pix_fmt == AV_PIX_FMT_YUV420P10;
    const int b = deep ? 2 : 1;
    // A fresh frame-sized buffer for every frame would be new pages from the system
    // each time; the pool hands back the ones the encoder is done with.
    const size_t bytes = size_t(w) * h * 3 / 2 * b;
    if (!sink.framePool) sink.framePool = av_buffer_pool_init(bytes + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
    AVFrame* frame = sink.framePool ? av_frame_alloc() : nullptr;
    if (frame && !(frame->buf[0] = av_buffer_pool_get(sink.framePool))) av_frame_free(&frame);
    if (!frame) {
        failed(failure, "newVideoFrame", AVERROR(ENOMEM));
        return nullptr;
    }
    frame->format = enc->pix_fmt;
    frame->width = w;
    frame->height = h;
    frame->data[0] = frame->buf[0]->data;
    frame->data[1] = frame->data[0] + size_t(w) * h * b;
    frame->linesize[0] = w * b;
    frame->linesize[1] = deep ? w / 2 * b : w;
    if (deep) {
        frame->data[2] = frame->data[1] + size_t(w / 2) * (h / 2) * b;
        frame->linesize[2] = w / 2 * b;
    }
    frame->color_range = enc->color_range;
    frame->colorspace = enc->colorspace;
    frame->color_primaries = enc->color_primaries;
    frame->color_trc = enc->color_trc;
    frame->chroma_location = enc->chroma_sample_location;
    frame->sample_aspect_ratio = enc->sample_aspect_ratio;
    // The caller's view of the same bytes: no storage of its own.
    view.width = w;
    view.height = h;
    view.planar = deep ? 1 : 0;
    view.bitDepth = deep ? 10 : 8;
    view.fullRange = enc->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    view.colour = {enc->colorspace, enc->color_primaries, enc->color_trc};
    view.planes[0] = {frame->data[0], w, h, frame->linesize[0], 1};
    if (deep) {
        view.planes[1] = {frame->data[1], w / 2, h / 2, frame->linesize[1], 1};
        view.planes[2] = {frame->data[2], w / 2, h / 2, frame->linesize[2], 1};
    } else {
        view.planes[1] = {frame->data[1], w / 2, h / 2, w, 2};
        view.planes[2] = {};
    }
    view.storage.clear();
    return SinkFrame(frame);
}

bool writeVideoSample(Sink& sink, SinkFrame frame, int64_t time, int64_t duration, Failure& failure) {
    SinkWork work;
    work.stream = 0;
    work.frame = frame.release();
    work.time = time;
    work.duration = duration;
    return succeeded(queueWork(sink, work), "writeVideoSample", failure);
}

static int queueCopiedSound(Sink& sink, const AVPacket& packet, int64_t time) {
    SinkWork work;
    work.stream = 1;
    work.time = time;
    if (sink.streamCount < 2 || !sink.soundCopied) return AVERROR(EINVAL);
    if (!(work.packet = av_packet_clone(&packet))) return AVERROR(ENOMEM);
    return queueWork(sink, work);
}

bool writeCopiedSound(Sink& sink, const AVPacket& packet, int64_t time, Failure& failure) {
    return succeeded(queueCopiedSound(sink, packet, time), "writeCopiedSound", failure);
}

static int queueEncodedSound(Sink& sink, const AVFrame& frame, int64_t time) {
    SinkWork work;
    work.stream = 1;
    work.time = time;
    if (sink.streamCount < 2 || sink.soundCopied) return AVERROR(EINVAL);
    if (!sink.resampler) {
        AVCodecContext* enc = sink.streams[1].encoder;
        AVChannelLayout in = frame.ch_layout;  // the 5.1 signature takes non-const layouts it only reads
        int ret = swr_alloc_set_opts2(&sink.resampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &in,
                                      AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        if (ret >= 0) ret = swr_init(sink.resampler);
        if (ret < 0) return ret;
    }
    if (!(work.frame = av_frame_clone(&frame))) return AVERROR(ENOMEM);
    return queueWork(sink, work);
}

bool writeEncodedSound(Sink& sink, const AVFrame& frame, int64_t time, Failure& failure) {
    return succeeded(queueEncodedSound(sink, frame, time), "writeEncodedSound", failure);
}

bool waitForEncoder(Sink& sink, int64_t allowance, int32_t stalledMs) {
    std::unique_lock<std::mutex> hold(sink.lock);
    for (;;) {
        if (sink.error || sink.encoded + allowance >= sink.received) return true;
        const int64_t encoded = sink.encoded;
        if (!sink.progressed.wait_for(hold, std::chrono::milliseconds(stalledMs),
                                      [&] { return sink.error || sink.encoded != encoded; }))
            return false;
    }
}

// Waits for the worker to take what is queued, asking goOn every 100 ms. On a
// stop the frames still queued are dropped, so the end comes at once.
static int waitForQueue(Sink& sink, const std::function<bool()>& goOn) {
    std::unique_lock<std::mutex> hold(sink.lock);
    while (!sink.error && sink.encoded < sink.received) {
        sink.progressed.wait_for(hold, std::chrono::milliseconds(100));
        hold.unlock();
        const bool going = goOn();
        hold.lock();
        if (going) continue;
        for (SinkWork& work : sink.queue) freeWork(work);
        sink.queue.clear();
        return AVERROR_EXIT;
    }
    return 0;
}

static int finish(Sink& sink, const std::function<bool()>& goOn) {
    if (!sink.headerWritten) return AVERROR(EINVAL);
    int ret = waitForQueue(sink, goOn);
    stopWorker(sink);
    if (ret >= 0) ret = sink.error;
    if (ret >= 0) {
        ret = avcodec_send_frame(sink.streams[0].encoder, nullptr);
        if (ret >= 0) ret = drainEncoder(sink, 0, &goOn);
    }
    if (ret >= 0 && sink.streamCount == 2 && !sink.soundCopied) {
        ret = encodeQueued(sink, true);
        if (ret >= 0) ret = avcodec_send_frame(sink.streams[1].encoder, nullptr);
        if (ret >= 0) ret = drainEncoder(sink, 1);
    }
    if (ret >= 0) ret = av_write_trailer(sink.format);
    sink.headerWritten = false;
    const int closed = closeBytes(sink);
    if (ret >= 0) ret = closed;
    return ret;
}

bool finalizeSink(Sink& sink, const std::function<bool()>& goOn, Failure& failure) {
    const int ret = finish(sink, goOn);
    if (ret == AVERROR_EXIT) {
        failure = Failure();
        return false;
    }
    return succeeded(ret, "finalizeSink", failure);
}
