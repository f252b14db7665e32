// media/ffmpeg_source: the demuxer, the decoders, the resampler and the converter
// behind a Source, and the tick arithmetic that puts samples on the file's time
// line. Called by the thread that owns the Source; the Source owns every FFmpeg
// object here and the sound held while the first picture decodes.
#include "media/ffmpeg_source.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

static const AVRational kUnit = {1, 10000000};
// Sound held while the first picture decodes: hours of ordinary sound fit.
static const int64_t kHeldLimit = int64_t(256) << 20;

template <typename T>
static T* need(T* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

// Division rounding to the nearest whole number, halves towards positive infinity.
static int64_t roundedDiv(__int128 n, __int128 d) {
    __int128 twice = 2 * n + d, den = 2 * d;
    __int128 q = twice / den;
    if ((twice % den != 0) && ((twice < 0) != (den < 0))) q -= 1;
    return int64_t(q);
}

static int64_t floorDiv(__int128 n, __int128 d) {
    __int128 q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) q -= 1;
    return int64_t(q);
}

static int64_t leadTime(const TrackTimeline& t) {
    return t.movieTimescale ? roundedDiv(__int128(t.emptyLead) * 10000000, t.movieTimescale) : 0;
}

int64_t timelineTime(const TrackTimeline& t, int64_t ticks) {
    if (t.timescale == 0) return 0;
    return roundedDiv((__int128(ticks) - t.mediaTime) * 10000000, t.timescale) + leadTime(t);
}

int64_t timelineTicks(const TrackTimeline& t, int64_t time) {
    if (t.timescale == 0) return 0;
    return floorDiv((__int128(time) - leadTime(t)) * t.timescale, 10000000) + t.mediaTime;
}

// A stream's ticks to a time: with the index's placement when there is one (the stream's
// time base is the track's timescale in every file the mov demuxer makes), else plain.
static int64_t timeOf(const Source& s, const SourceStream& stream, int64_t ticks) {
    const AVRational tb = s.format->streams[stream.index]->time_base;
    const TrackTimeline& t = stream.timeline;
    if (t.timescale == 0) return av_rescale_q(ticks, tb, kUnit);
    if (tb.num != 1 || uint32_t(tb.den) != t.timescale)
        ticks = av_rescale_q(ticks, tb, AVRational{1, int(t.timescale)});
    return timelineTime(t, ticks);
}

static int64_t ticksOf(const Source& s, const SourceStream& stream, int64_t time) {
    const AVRational tb = s.format->streams[stream.index]->time_base;
    const TrackTimeline& t = stream.timeline;
    if (t.timescale == 0) return av_rescale_q_rnd(time, kUnit, tb, AV_ROUND_DOWN);
    int64_t ticks = timelineTicks(t, time);
    if (tb.num != 1 || uint32_t(tb.den) != t.timescale)
        ticks = av_rescale_q_rnd(ticks, AVRational{1, int(t.timescale)}, tb, AV_ROUND_DOWN);
    return ticks;
}

static int64_t packetTime(const Source& s, const SourceStream& stream, const AVPacket& p) {
    const int64_t ticks = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    return ticks != AV_NOPTS_VALUE ? timeOf(s, stream, ticks) : 0;
}

static int64_t durationOf(const Source& s, const SourceStream& stream, int64_t ticks) {
    return ticks > 0 ? av_rescale_q(ticks, s.format->streams[stream.index]->time_base, kUnit) : 0;
}

// Remembers the FFmpeg call that failed and its code; false, for the caller to return.
static bool noteFailure(Source& s, const char* call, int code) {
    s.failedCall = call;
    s.failedCode = code;
    return false;
}

// Each call that can fail starts with no failure noted, so none is left from before.
static void clearFailure(Source& s) { noteFailure(s, nullptr, 0); }

bool openSource(Source& s, const std::string& path) {
    clearFailure(s);
    closeSource(s);
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });  // the program keeps no log
    AVDictionary* options = nullptr;
    // Every sample, stamped with its raw media time: the MP4 index places them.
    av_dict_set(&options, "ignore_editlist", "1", 0);
    // The path is a file, never a URL ("a:b.mp4" is not protocol "a"), and only the
    // MP4/QuickTime demuxer ever parses it: it was sniffed as one.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const AVInputFormat* mov = av_find_input_format("mov");
    const std::string url = "file:" + path;
    int r = avformat_open_input(&s.format, url.c_str(), mov, &options);
    av_dict_free(&options);
    if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (r < 0) {
        s.format = nullptr;
        return noteFailure(s, "avformat_open_input", r);
    }
    s.packet = need(av_packet_alloc());
    s.scratch = need(av_frame_alloc());
    return true;
}

void closeSource(Source& s) {
    releaseSample(s.primed);
    for (AVPacket*& p : s.held) av_packet_free(&p);
    avcodec_free_context(&s.video.decoder);
    avcodec_free_context(&s.sound.decoder);
    swr_free(&s.resampler);
    sws_freeContext(s.converter);
    av_frame_free(&s.scratch);
    av_packet_free(&s.packet);
    avformat_close_input(&s.format);
    s = Source();
}

int32_t sourceStreamCount(const Source& s) {
    return s.format ? int32_t(s.format->nb_streams) : 0;
}

StreamType sourceStreamType(const Source& s, int32_t i) {
    StreamType t;
    if (i < 0 || i >= sourceStreamCount(s)) return t;
    const AVStream* st = s.format->streams[i];
    const AVCodecParameters* par = st->codecpar;
    t.codecId = par->codec_id;
    t.codecTag = par->codec_tag;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        t.kind = StreamKind::Video;
        t.width = par->width;
        t.height = par->height;
        t.bitrate = par->bit_rate;
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) t.rateNum = rate.num, t.rateDen = rate.den;
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t)) {
            // FFmpeg gives the counter-clockwise angle; the program keeps the clockwise turn.
            double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            if (std::isfinite(ccw)) t.rotation = int32_t(((360 - std::lround(ccw)) % 360 + 360) % 360);
        }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        t.kind = StreamKind::Sound;
        t.sampleRate = par->sample_rate;
        t.channels = par->ch_layout.nb_channels;
        t.bitrate = par->bit_rate;
    }
    return t;
}

const AVCodecParameters* sourceParameters(const Source& s, int32_t i) {
    return i >= 0 && i < sourceStreamCount(s) ? s.format->streams[i]->codecpar : nullptr;
}

std::string sourceCodecName(int32_t id) {
    switch (id) {
    case AV_CODEC_ID_H264: return "h264";
    case AV_CODEC_ID_HEVC: return "hevc";
    case AV_CODEC_ID_AAC: return "aac";
    case AV_CODEC_ID_MP3: return "mp3";
    case AV_CODEC_ID_OPUS: return "opus";
    case AV_CODEC_ID_AC3: return "ac3";
    default: break;
    }
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT) return "pcm";
    return "";
}

int64_t sourceDuration(const Source& s) {
    if (!s.format) return 0;
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        return av_rescale(s.format->duration, 10000000, AV_TIME_BASE);
    // Fragmented files have no movie duration: the longest stream stands in.
    int64_t longest = 0;
    for (unsigned i = 0; i < s.format->nb_streams; i++) {
        const AVStream* st = s.format->streams[i];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            longest = std::max(longest, av_rescale_q(st->duration, st->time_base, kUnit));
    }
    return longest;
}

static AVCodecContext* openDecoder(Source& s, const AVStream* st, int flags2, bool threads) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        noteFailure(s, "avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);
        return nullptr;
    }
    AVCodecContext* ctx = need(avcodec_alloc_context3(codec));
    ctx->pkt_timebase = st->time_base;
    ctx->flags2 |= flags2;
    if (threads) {
        // Frame threads give the same pictures as one thread, only sooner.
        ctx->thread_count = 0;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    int r = avcodec_parameters_to_context(ctx, st->codecpar);
    if (r < 0) {
        noteFailure(s, "avcodec_parameters_to_context", r);
    } else if ((r = avcodec_open2(ctx, codec, nullptr)) < 0) {
        noteFailure(s, "avcodec_open2", r);
    }
    if (r < 0) avcodec_free_context(&ctx);
    return ctx;
}

bool openVideoDecoder(Source& s, int32_t i) {
    clearFailure(s);
    if (i < 0 || i >= sourceStreamCount(s)) return false;
    avcodec_free_context(&s.video.decoder);
    s.video.decoder = openDecoder(s, s.format->streams[i], 0, true);
    if (!s.video.decoder) return false;
    s.video.index = i;
    s.video.selected = true;
    // The first picture tells the format; sound read on the way is held for later.
    releaseSample(s.primed);
    s.hasPrimed = false;
    s.priming = true;
    readSourceSample(s, s.primed);
    s.priming = false;
    s.hasPrimed = true;
    return true;
}

bool openSoundStream(Source& s, int32_t i, bool decode, int32_t rate, int32_t channels) {
    clearFailure(s);
    if (i < 0 || i >= sourceStreamCount(s)) return false;
    avcodec_free_context(&s.sound.decoder);
    s.soundDecoded = false;
    if (decode) {
        // Manual skipping keeps every decoded sample at its packet's time (Opus pre-skip).
        s.sound.decoder = openDecoder(s, s.format->streams[i], AV_CODEC_FLAG2_SKIP_MANUAL, false);
        if (!s.sound.decoder) return false;
        s.soundDecoded = true;
        s.pcmRate = rate;
        s.pcmChannels = channels;
    }
    s.sound.index = i;
    return true;
}

void releaseSample(SourceSample& sample) {
    av_frame_free(&sample.frame);
    av_packet_free(&sample.packet);
    sample = SourceSample();
}

static PictureFormat formatOf(const AVFrame* f) {
    PictureFormat p;
    p.width = f->width;
    p.height = f->height;
    p.pixelFormat = f->format;
    p.fullRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ||
                  f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P ||
                  f->format == AV_PIX_FMT_YUVJ440P;
    p.matrix = f->colorspace;
    p.primaries = f->color_primaries;
    p.transfer = f->color_trc;
    return p;
}

static uint32_t deliver(SourceSample& out, StreamKind stream, uint32_t flags) {
    out.stream = stream;
    out.flags |= flags;
    return out.flags;
}

// A failed read: the sample carries SampleError, the source the call and its code.
static uint32_t deliverError(Source& s, SourceSample& out, StreamKind stream, const char* call, int code) {
    noteFailure(s, call, code);
    return deliver(out, stream, SampleError);
}

static void takePicture(Source& s, SourceSample& out) {
    AVFrame* f = s.scratch;
    int64_t ticks = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    out.time = ticks != AV_NOPTS_VALUE ? timeOf(s, s.video, ticks) : 0;
    out.duration = durationOf(s, s.video, f->pkt_duration);
    PictureFormat format = formatOf(f);
    if (s.current.pixelFormat < 0) {
        s.current = format;
    } else if (format.width != s.current.width || format.height != s.current.height ||
               format.pixelFormat != s.current.pixelFormat) {
        s.current = format;
        out.flags |= SampleFormatChanged;
    }
    out.frame = need(av_frame_alloc());
    av_frame_move_ref(out.frame, f);
}

// Turns a decoded sound frame into 16-bit interleaved PCM at the chosen rate and channels.
// False when the resampler fails; an empty result is left for the caller to skip.
static bool takeSound(Source& s, SourceSample& out) {
    AVFrame* in = s.scratch;
    AVFrame* pcm = need(av_frame_alloc());
    pcm->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&pcm->ch_layout, s.pcmChannels);
    pcm->sample_rate = s.pcmRate;
    int r = AVERROR(EINVAL);
    const char* call = "swr_convert_frame";
    for (int tries = 0; tries < 2; tries++) {
        if (!s.resampler) {
            s.resampler = need(swr_alloc());
            if ((r = swr_config_frame(s.resampler, pcm, in)) < 0) {
                call = "swr_config_frame";
                break;
            }
            if ((r = swr_init(s.resampler)) < 0) {
                call = "swr_init";
                break;
            }
        }
        r = swr_convert_frame(s.resampler, pcm, in);
        if (r != AVERROR_INPUT_CHANGED && r != AVERROR_OUTPUT_CHANGED) break;
        swr_free(&s.resampler);  // the sound's layout changed: make a fresh one
    }
    int64_t ticks = in->best_effort_timestamp != AV_NOPTS_VALUE ? in->best_effort_timestamp : in->pts;
    av_frame_unref(in);
    if (r < 0) {
        av_frame_free(&pcm);
        return noteFailure(s, call, r);
    }
    out.time = ticks != AV_NOPTS_VALUE ? timeOf(s, s.sound, ticks) : 0;
    out.duration = av_rescale(pcm->nb_samples, 10000000, s.pcmRate);
    out.frame = pcm;
    return true;
}

static int nextPacket(Source& s) {
    if (s.heldNext < s.held.size() && !s.priming) {
        AVPacket*& p = s.held[s.heldNext++];
        av_packet_move_ref(s.packet, p);
        av_packet_free(&p);
        if (s.heldNext == s.held.size()) {
            s.held.clear();
            s.heldNext = 0;
        }
        return 0;
    }
    return av_read_frame(s.format, s.packet);
}

static bool isSoundStream(const Source& s, int32_t i) {
    return s.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

uint32_t readSourceSample(Source& s, SourceSample& out) {
    out = SourceSample();
    clearFailure(s);
    if (s.hasPrimed) {
        out = s.primed;
        s.primed = SourceSample();
        s.hasPrimed = false;
        return out.flags;
    }
    if (!s.format) return deliverError(s, out, StreamKind::Video, "avformat_open_input", AVERROR(EINVAL));
    SourceStream& v = s.video;
    SourceStream& a = s.sound;
    const bool soundOn = a.selected && a.index >= 0;
    for (;;) {
        // Pictures and sound waiting in the decoders go first.
        if (v.selected && !v.ended) {
            int r = avcodec_receive_frame(v.decoder, s.scratch);
            if (r == 0) {
                takePicture(s, out);
                return deliver(out, StreamKind::Video, 0);
            }
            if (r == AVERROR_EOF) {
                v.ended = true;
                return deliver(out, StreamKind::Video, SampleEnd);
            }
            if (r != AVERROR(EAGAIN)) return deliverError(s, out, StreamKind::Video, "avcodec_receive_frame", r);
        }
        if (soundOn && a.decoder && !a.ended) {
            int r = avcodec_receive_frame(a.decoder, s.scratch);
            if (r == 0) {
                if (!takeSound(s, out)) return deliver(out, StreamKind::Sound, SampleError);  // takeSound noted why
                if (out.frame->nb_samples > 0) return deliver(out, StreamKind::Sound, 0);
                releaseSample(out);
                continue;
            }
            if (r == AVERROR_EOF) {
                a.ended = true;
                return deliver(out, StreamKind::Sound, SampleEnd);
            }
            if (r != AVERROR(EAGAIN)) return deliverError(s, out, StreamKind::Sound, "avcodec_receive_frame", r);
        }
        if (s.demuxEnded) {
            if (v.selected && !v.drained) {
                avcodec_send_packet(v.decoder, nullptr);
                v.drained = true;
                continue;
            }
            if (soundOn && a.decoder && !a.drained) {
                avcodec_send_packet(a.decoder, nullptr);
                a.drained = true;
                continue;
            }
            if (soundOn && !a.decoder && !a.ended) {
                a.ended = true;
                return deliver(out, StreamKind::Sound, SampleEnd);
            }
            return deliver(out, StreamKind::Video, SampleEnd);
        }
        int r = nextPacket(s);
        if (r == AVERROR_EOF) {
            s.demuxEnded = true;
            continue;
        }
        if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (r < 0) return deliverError(s, out, StreamKind::Video, "av_read_frame", r);
        AVPacket* p = s.packet;
        if (p->stream_index == v.index && v.selected) {
            if (!s.firstVideoSeen) {
                s.firstVideoTime = packetTime(s, v, *p);
                s.firstVideoSeen = true;
            }
            r = avcodec_send_packet(v.decoder, p);
            av_packet_unref(p);
            if (r < 0 && r != AVERROR_EOF) return deliverError(s, out, StreamKind::Video, "avcodec_send_packet", r);
        } else if (p->stream_index == a.index && soundOn) {
            if (!s.firstSoundSeen) {
                s.firstSoundTime = packetTime(s, a, *p);
                s.firstSoundSeen = true;
            }
            if (!a.decoder) {
                out.time = packetTime(s, a, *p);
                out.duration = durationOf(s, a, p->duration);
                out.packet = need(av_packet_alloc());
                av_packet_move_ref(out.packet, p);
                return deliver(out, StreamKind::Sound, 0);
            }
            r = avcodec_send_packet(a.decoder, p);
            av_packet_unref(p);
            if (r < 0 && r != AVERROR_EOF) return deliverError(s, out, StreamKind::Sound, "avcodec_send_packet", r);
        } else if (s.priming && isSoundStream(s, p->stream_index) && s.heldBytes < kHeldLimit) {
            // Bounded, for a file whose pictures never decode.
            AVPacket* keep = need(av_packet_alloc());
            try {
                s.held.push_back(keep);
            } catch (const std::bad_alloc&) {
                av_packet_free(&keep);
                throw;
            }
            s.heldBytes += p->size;
            av_packet_move_ref(keep, p);
        } else {
            av_packet_unref(p);
        }
    }
}

bool seekSource(Source& s, int64_t time) {
    clearFailure(s);
    if (!s.format || s.video.index < 0) return false;
    AVStream* st = s.format->streams[s.video.index];
    int64_t target = ticksOf(s, s.video, time) - s.seekBackTicks;
    // A target before every key frame would find none: the first sample is the floor.
    if (avformat_index_get_entries_count(st) > 0)
        target = std::max(target, avformat_index_get_entry(st, 0)->timestamp);
    const int r = av_seek_frame(s.format, s.video.index, target, AVSEEK_FLAG_BACKWARD);
    if (r < 0) return noteFailure(s, "av_seek_frame", r);
    releaseSample(s.primed);
    s.hasPrimed = false;
    for (AVPacket*& p : s.held) av_packet_free(&p);
    s.held.clear();
    s.heldNext = 0;
    s.heldBytes = 0;
    for (SourceStream* stream : {&s.video, &s.sound}) {
        if (stream->decoder) avcodec_flush_buffers(stream->decoder);
        stream->drained = stream->ended = false;
    }
    swr_free(&s.resampler);
    s.demuxEnded = false;
    return true;
}

static void copyRows(const uint8_t* from, int fromStride, uint8_t* to, int width, int rows) {
    for (int r = 0; r < rows; r++) std::copy_n(from + ptrdiff_t(r) * fromStride, width, to + ptrdiff_t(r) * width);
}

// One row of U and one of V into U,V pairs. The planes never overlap, which lets the
// compiler use whole vectors.
static void interleave(const uint8_t* __restrict u, const uint8_t* __restrict v, uint8_t* __restrict out, int n) {
    for (int c = 0; c < n; c++) {
        out[2 * c] = u[c];
        out[2 * c + 1] = v[c];
    }
}

bool copyPicture(Source& s, const AVFrame* f, int32_t width, int32_t height, uint8_t* y, uint8_t* uv) {
    clearFailure(s);
    if (!f || width < 2 || height < 2 || f->width < width || f->height < height || !f->data[0]) return false;
    const int cw = width / 2, ch = height / 2;
    switch (f->format) {
    case AV_PIX_FMT_NV12:
        copyRows(f->data[0], f->linesize[0], y, width, height);
        copyRows(f->data[1], f->linesize[1], uv, 2 * cw, ch);
        return true;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        // The common case: interleaving U and V is cheaper than a converter.
        copyRows(f->data[0], f->linesize[0], y, width, height);
        for (int r = 0; r < ch; r++)
            interleave(f->data[1] + ptrdiff_t(r) * f->linesize[1], f->data[2] + ptrdiff_t(r) * f->linesize[2],
                       uv + ptrdiff_t(r) * 2 * cw, cw);
        return true;
    default: break;
    }
    AVPixelFormat from = AVPixelFormat(f->format);
    bool full = f->color_range == AVCOL_RANGE_JPEG;
    switch (from) {  // the old full-range names: same layout, range passed below
    case AV_PIX_FMT_YUVJ422P: from = AV_PIX_FMT_YUV422P, full = true; break;
    case AV_PIX_FMT_YUVJ444P: from = AV_PIX_FMT_YUV444P, full = true; break;
    case AV_PIX_FMT_YUVJ440P: from = AV_PIX_FMT_YUV440P, full = true; break;
    default: break;
    }
    s.converter = sws_getCachedContext(s.converter, width, height, from, width, height, AV_PIX_FMT_NV12,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.converter) return noteFailure(s, "sws_getCachedContext", AVERROR(EINVAL));
    // Keep the range as it is: the frame carries it in its fullRange flag.
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(s.converter, coefficients, full, coefficients, full, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {y, uv, nullptr, nullptr};
    int strides[4] = {width, 2 * cw, 0, 0};
    const int rows = sws_scale(s.converter, f->data, f->linesize, 0, height, planes, strides);
    return rows > 0 || noteFailure(s, "sws_scale", rows < 0 ? rows : AVERROR_BUG);
}
