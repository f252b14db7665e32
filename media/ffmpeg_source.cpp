// media/ffmpeg_source: the demuxer, the decoders and the resampler behind a
// Source. Called by the thread that owns the Source; the Source owns every FFmpeg
// object here and the sound held while the first picture decodes.
#include "media/ffmpeg_source.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include <sys/stat.h>
#include <unistd.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include "base/sentences.h"

// Turns an MP4/QuickTime file, read through a descriptor, into a stream of timed samples: decoded
// pictures, 16-bit PCM or untouched sound packets, with all times in 100 ns units. openSource sets
// up the demuxer, openVideoDecoder decodes up to a first sample and keeps it, and openSoundStream
// then picks the sound. Each readSourceSample call loops over the same places in a fixed order:
// the video decoder, the sound decoder, then the next packet or, after the last one, the draining
// of the decoders. One scratch frame and one packet in the Source are reused throughout, so a step
// must move out or unreference what they hold before the next one fills them. seekSource throws
// away everything buffered between file and caller, and closeSource frees it all.
static const AVRational kUnit = {1, 10000000};
// Sound held while the first picture decodes: hours of ordinary sound fit.
static const int64_t kHeldLimit = int64_t(256) << 20;

// Turns a null from an allocation into std::bad_alloc, so running out of memory leaves by
// exception while other FFmpeg failures travel in a Failure.
template <typename T>
static T* need(T* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

// A stream's ticks to a time: with the index's placement when there is one (the stream's
// time base is the track's timescale in every file the mov demuxer makes), else plain.
static int64_t timeOf(const Source& s, const SourceStream& stream, int64_t ticks) {
    // A timescale of 0 means the index gave no placement, and the ticks are then only rescaled:
    // 1001 ticks of 1/30000 s become 333667 units.
    const AVRational tb = s.format->streams[stream.index]->time_base;
    const TrackTimeline& t = stream.timeline;
    if (t.timescale == 0) return av_rescale_q(ticks, tb, kUnit);
    // Rescaling is skipped when the time base already is one over the timescale, which keeps the
    // usual case free of rounding before the placement is applied.
    if (tb.num != 1 || uint32_t(tb.den) != t.timescale)
        ticks = av_rescale_q(ticks, tb, AVRational{1, int(t.timescale)});
    return timelineTime(t, ticks);
}

// The inverse of timeOf, rounding down where it rescales so that a time between two ticks gives
// the earlier one. With a time base of 1/30000 and no placement, 333667 gives 1001 and 333666
// gives 1000. seekSource depends on this, since a tick too late could pass over the key frame it
// needs.
static int64_t ticksOf(const Source& s, const SourceStream& stream, int64_t time) {
    const AVRational tb = s.format->streams[stream.index]->time_base;
    const TrackTimeline& t = stream.timeline;
    if (t.timescale == 0) return av_rescale_q_rnd(time, kUnit, tb, AV_ROUND_DOWN);
    int64_t ticks = timelineTicks(t, time);
    if (tb.num != 1 || uint32_t(tb.den) != t.timescale)
        ticks = av_rescale_q_rnd(ticks, AVRational{1, int(t.timescale)}, tb, AV_ROUND_DOWN);
    return ticks;
}

// Presentation time first, decode time when that is absent, and 0 when the packet carries neither.
static int64_t packetTime(const Source& s, const SourceStream& stream, const AVPacket& p) {
    const int64_t ticks = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    return ticks != AV_NOPTS_VALUE ? timeOf(s, stream, ticks) : 0;
}

// A length, not a position, so the timeline's placement is not applied. Unknown (0) and negative
// durations both come out as 0.
static int64_t durationOf(const Source& s, const SourceStream& stream, int64_t ticks) {
    return ticks > 0 ? av_rescale_q(ticks, s.format->streams[stream.index]->time_base, kUnit) : 0;
}

// Ownership of the frame and packet moves here. The source's pointers must be nulled, or both
// destructors would free the same objects.
SourceSample::SourceSample(SourceSample&& o) noexcept
    : stream(o.stream), end(o.end), formatChanged(o.formatChanged), undecoded(o.undecoded), time(o.time),
      duration(o.duration), frame(o.frame), packet(o.packet) {
    o.frame = nullptr;
    o.packet = nullptr;
}

SourceSample& SourceSample::operator=(SourceSample&& o) noexcept {
    // Without the self-assignment check, the frees below would destroy the very frame and packet
    // about to be taken over.
    if (this != &o) {
        av_frame_free(&frame);
        av_packet_free(&packet);
        stream = o.stream;
        end = o.end;
        formatChanged = o.formatChanged;
        undecoded = o.undecoded;
        time = o.time;
        duration = o.duration;
        frame = o.frame;
        packet = o.packet;
        o.frame = nullptr;
        o.packet = nullptr;
    }
    return *this;
}

SourceSample::~SourceSample() {
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// A failed FFmpeg call: sentence, call and code; false, for the caller to return.
static bool failed(Failure& failure, const char* sentence, const char* call, int code) {
    fail(failure, sentence, call, code);
    return false;
}

// The demuxer reads through the Source's descriptor with pread: FFmpeg never
// sees a file name, so no name can choose one of its protocols, and every byte
// comes from the one file the reader opened.
static int readBytes(void* opaque, uint8_t* data, int size) {
    // pread takes its offset from s.position and leaves the descriptor's own offset alone, so
    // position is the single record of where the demuxer stands; seekBytes moves it too.
    Source& s = *static_cast<Source*>(opaque);
    for (;;) {
        const ssize_t n = pread(s.fd, data, size_t(size), off_t(s.position));
        // A read interrupted by a signal is simply tried again; passing EINTR on would end the
        // demuxing with an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // FFmpeg wants the end of the file reported as AVERROR_EOF, not as a count of 0. Short
        // reads are fine, as position advances by what was really read.
        if (n == 0) return AVERROR_EOF;
        s.position += n;
        return int(n);
    }
}

// Moves s.position without touching the descriptor. The size is asked of the file on each call,
// and a failed fstat matters only to the two cases that need the size.
static int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    Source& s = *static_cast<Source*>(opaque);
    struct stat st;
    const int64_t size = fstat(s.fd, &st) == 0 ? int64_t(st.st_size) : -1;
    // AVSEEK_FORCE is a modifier bit mixed into whence and has to be masked off before comparing.
    // AVSEEK_SIZE is a question, not a move: it returns the size and leaves position as it was.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size >= 0 ? size : AVERROR(errno);
        case SEEK_SET: break;
        case SEEK_CUR: offset += s.position; break;
        case SEEK_END:
            if (size < 0) return AVERROR(errno);
            offset += size;
            break;
        default: return AVERROR(EINVAL);
    }
    // Negative targets are refused with position unchanged. A target past the end is accepted, and
    // the next read there reports the end of the file.
    if (offset < 0) return AVERROR(EINVAL);
    s.position = offset;
    return offset;
}

// Closes whatever s held, then takes over fd at once: from here closeSource closes it, also after
// a failed open. Returns false with a reason for a file the demuxer refuses, and throws when
// memory runs out.
bool openSource(Source& s, int fd, Failure& failure) {
    closeSource(s);
    s.fd = fd;
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });  // the program keeps no log
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    // The address of s becomes the callbacks' opaque pointer, so the Source has to stay at this
    // address for as long as it is open.
    s.io = buffer ? avio_alloc_context(buffer, kBufferSize, 0, &s, readBytes, nullptr, seekBytes) : nullptr;
    s.format = s.io ? avformat_alloc_context() : nullptr;
    if (!s.format) {
        // The buffer belongs to the I/O context once that exists. It is freed here only if the
        // context could not be made; otherwise s.io keeps it for closeSource.
        if (!s.io) av_free(buffer);
        throw std::bad_alloc();
    }
    s.format->pb = s.io;
    // Marks the I/O context as ours, so avformat_close_input leaves it alone and closeSource frees
    // it.
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Every sample, stamped with its raw media time: the MP4 index places them.
    av_dict_set(&options, "ignore_editlist", "1", 0);
    // Only the MP4/QuickTime demuxer ever parses it: it was sniffed as one.
    const AVInputFormat* mov = av_find_input_format("mov");
    int r = avformat_open_input(&s.format, "", mov, &options);
    av_dict_free(&options);
    if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (r < 0) {
        s.format = nullptr;  // freed by the failed open
        return failed(failure, kVideoCantBeOpened, "avformat_open_input", r);
    }
    s.packet = need(av_packet_alloc());
    s.scratch = need(av_frame_alloc());
    return true;
}

// Also works on a Source that is partly opened or already closed, as the FFmpeg free calls accept
// null pointers. The demuxer goes before the I/O context it reads through, and the descriptor goes
// last.
void closeSource(Source& s) {
    for (AVPacket*& p : s.held) av_packet_free(&p);
    avcodec_free_context(&s.video.decoder);
    avcodec_free_context(&s.sound.decoder);
    swr_free(&s.resampler);
    av_frame_free(&s.scratch);
    av_packet_free(&s.packet);
    avformat_close_input(&s.format);
    if (s.io) {
        // The buffer is freed through the context because FFmpeg may have replaced the one
        // openSource allocated; avio_context_free does not free it.
        av_freep(&s.io->buffer);
        avio_context_free(&s.io);
    }
    if (s.fd >= 0) close(s.fd);
    // Resets every field, which also releases the primed and waiting samples through their own
    // assignment.
    s = Source();
}

int32_t sourceStreamCount(const Source& s) {
    return s.format ? int32_t(s.format->nb_streams) : 0;
}

// Describes a stream from its container parameters, without a decoder. An index out of range gives
// the default StreamType.
StreamType sourceStreamType(const Source& s, int32_t i) {
    StreamType t;
    if (i < 0 || i >= sourceStreamCount(s)) return t;
    const AVStream* st = s.format->streams[i];
    const AVCodecParameters* par = st->codecpar;
    t.codecId = par->codec_id;
    t.codecTag = par->codec_tag;
    t.timeBaseNum = st->time_base.num;
    t.timeBaseDen = st->time_base.den;
    // Cover art is stored as a video stream with one attached picture. It fails this test and
    // matches no later branch, so its kind stays the default.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        t.kind = StreamKind::Video;
        t.width = par->width;
        t.height = par->height;
        t.bitrate = par->bit_rate;
        // The codec parameters' aspect ratio wins over the stream's, and the average frame rate
        // below wins over r_frame_rate. Where neither is usable, the StreamType default stays.
        const AVRational sar = par->sample_aspect_ratio.num > 0 ? par->sample_aspect_ratio : st->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0) t.sarNum = sar.num, t.sarDen = sar.den;
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) t.rateNum = rate.num, t.rateDen = rate.den;
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t)) {
            // FFmpeg gives the counter-clockwise angle; the program keeps the clockwise turn.
            double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            // A counter-clockwise 90 gives (360 - 90) % 360 = 270 clockwise, and -90 gives 450 %
            // 360 = 90. A matrix with no usable rotation yields NaN, which isfinite keeps away
            // from lround.
            if (std::isfinite(ccw)) t.rotation = int32_t(((360 - std::lround(ccw)) % 360 + 360) % 360);
        }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        t.kind = StreamKind::Sound;
        t.sampleRate = par->sample_rate;
        t.channels = par->ch_layout.nb_channels;
        t.bitrate = par->bit_rate;
    } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        t.subtitles = true;
    } else if (par->codec_type == AVMEDIA_TYPE_DATA) {
        // A QuickTime tmcd track is reported as timecode and other data tracks as data, never as
        // both.
        t.timecode = par->codec_tag == MKTAG('t', 'm', 'c', 'd');
        t.data = !t.timecode;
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
    // FFmpeg numbers its PCM codecs consecutively below the first ADPCM one, so a range test
    // covers all of them. Codecs not named here give an empty string.
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT) return "pcm";
    return "";
}

// The container's duration is in microseconds, so 2500000 becomes 25000000 units. Gives 0 when no
// source is open or no duration is known.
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

// A decoder for the stream; null, with why, when none opens.
static AVCodecContext* openDecoder(const AVStream* st, int flags2, bool threads, Failure& failure) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        failed(failure, kVideoFormatCantBeDecoded, "avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);
        return nullptr;
    }
    AVCodecContext* ctx = need(avcodec_alloc_context3(codec));
    // Tells the decoder which unit the packets' timestamps are in, as the context has no link to
    // the demuxer's stream.
    ctx->pkt_timebase = st->time_base;
    ctx->flags2 |= flags2;
    if (threads) {
        // Frame threads give the same pictures as one thread, only sooner.
        ctx->thread_count = 0;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    int r = avcodec_parameters_to_context(ctx, st->codecpar);
    if (r < 0) {
        failed(failure, kVideoFormatCantBeDecoded, "avcodec_parameters_to_context", r);
    } else if ((r = avcodec_open2(ctx, codec, nullptr)) < 0) {
        failed(failure, kVideoFormatCantBeDecoded, "avcodec_open2", r);
    }
    // avcodec_free_context also nulls ctx, so the return below yields null after either failure.
    if (r < 0) avcodec_free_context(&ctx);
    return ctx;
}

// True means the decoder opened, not that a picture was decoded: a failure while priming is kept
// and reported by the first readSourceSample. Sound should not be on yet, because it would then be
// delivered as the primed sample instead of being held.
bool openVideoDecoder(Source& s, int32_t i, Failure& failure) {
    if (i < 0 || i >= sourceStreamCount(s))
        return failed(failure, kVideoFormatCantBeDecoded, nullptr, 0);
    avcodec_free_context(&s.video.decoder);
    s.video.decoder = openDecoder(s.format->streams[i], 0, true, failure);
    if (!s.video.decoder) return false;
    s.video.index = i;
    s.video.selected = true;
    const AVCodecParameters* par = s.format->streams[i]->codecpar;
    // The NAL layout from the stream's extradata is what takePacket later uses to tell whether a
    // picture is referenced by others. A negative extradata size counts as empty.
    s.nal = nalLayout(par->codec_id, par->extradata, size_t(std::max(par->extradata_size, 0)));
    // The first picture tells the format; sound read on the way is held for later.
    s.primed = SourceSample();
    s.primedFailure = Failure();
    // readSourceSample returns a primed sample before reading anything, so the flag must be down
    // during this call and go up only once the result is stored.
    s.hasPrimed = false;
    s.priming = true;
    readSourceSample(s, s.primed, s.primedFailure);
    s.priming = false;
    s.hasPrimed = true;
    return true;
}

// With decode false the stream is passed through: its decoder stays null, and the reading steps
// take that null as the sign to hand out packets unchanged. A false return leaves the stream index
// as it was.
bool openSoundStream(Source& s, int32_t i, bool decode, int32_t rate, int32_t channels) {
    if (i < 0 || i >= sourceStreamCount(s)) return false;
    avcodec_free_context(&s.sound.decoder);
    if (decode) {
        // Manual skipping keeps every decoded sample at its packet's time (Opus pre-skip).
        Failure ignored;  // sound that can't be decoded is left out of the copy, not refused
        s.sound.decoder = openDecoder(s.format->streams[i], AV_CODEC_FLAG2_SKIP_MANUAL, false, ignored);
        if (!s.sound.decoder) return false;
        s.pcmRate = rate;
        s.pcmChannels = channels;
    }
    s.sound.index = i;
    return true;
}

// Converts a fraction to whole steps of 1/units, rounded to nearest: 1/200 at 10000 gives 50. A
// zero denominator gives 0 instead of a division by zero.
static int32_t toUnits(AVRational q, int64_t units) {
    return q.den ? int32_t(av_rescale(q.num, units, q.den)) : 0;
}

static void takeMastering(LightLevels& light, const AVMasteringDisplayMetadata& m) {
    // Primaries and luminance are taken together or not at all, so light.mastering never stands
    // for half-filled values.
    if (!m.has_primaries || !m.has_luminance) return;
    // SEI order is green, blue, red; FFmpeg keeps red, green, blue.
    const int order[3] = {1, 2, 0};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 2; k++) light.primaries[i][k] = toUnits(m.display_primaries[order[i]][k], 50000);
    for (int k = 0; k < 2; k++) light.whitePoint[k] = toUnits(m.white_point[k], 50000);
    light.maxLuminance = toUnits(m.max_luminance, 10000);
    light.minLuminance = toUnits(m.min_luminance, 10000);
    light.mastering = true;
}

static void takeContentLight(LightLevels& light, const AVContentLightMetadata& c) {
    light.maxCll = int32_t(c.MaxCLL);
    light.maxFall = int32_t(c.MaxFALL);
    light.contentLight = true;
}

// Reads the levels carried by one decoded picture; streamLightLevels does the same for those in
// the container. Each block's size is checked before it is read as a struct, and an absent block
// leaves its fields untouched.
static void takeLightLevels(LightLevels& light, const AVFrame* f) {
    if (const AVFrameSideData* m = av_frame_get_side_data(f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
        if (m->size >= sizeof(AVMasteringDisplayMetadata))
            takeMastering(light, *reinterpret_cast<const AVMasteringDisplayMetadata*>(m->data));
    if (const AVFrameSideData* c = av_frame_get_side_data(f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
        if (c->size >= sizeof(AVContentLightMetadata))
            takeContentLight(light, *reinterpret_cast<const AVContentLightMetadata*>(c->data));
}

LightLevels streamLightLevels(const Source& s, int32_t i) {
    LightLevels light;
    if (i < 0 || i >= sourceStreamCount(s)) return light;
    const AVStream* st = s.format->streams[i];
    size_t size = 0;
    if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size))
        if (size >= sizeof(AVMasteringDisplayMetadata))
            takeMastering(light, *reinterpret_cast<const AVMasteringDisplayMetadata*>(m));
    if (const uint8_t* c = av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size))
        if (size >= sizeof(AVContentLightMetadata))
            takeContentLight(light, *reinterpret_cast<const AVContentLightMetadata*>(c));
    return light;
}

static PictureFormat formatOf(const AVFrame* f) {
    PictureFormat p;
    p.width = f->width;
    p.height = f->height;
    p.pixelFormat = f->format;
    // The YUVJ pixel formats mean full range by definition, so they count even when the frame's
    // range field is not set.
    p.colour.fullRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ||
                         f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P ||
                         f->format == AV_PIX_FMT_YUVJ440P;
    p.colour.matrix = f->colorspace;
    p.colour.primaries = f->color_primaries;
    p.colour.transfer = f->color_trc;
    p.colour.chromaLocation = f->chroma_location;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (d) p.colour.bitDepth = d->comp[0].depth;
    // RGB pictures have no YUV matrix, so whatever the frame claims is overridden.
    if (d && (d->flags & AV_PIX_FMT_FLAG_RGB)) p.colour.matrix = AVCOL_SPC_RGB;
    takeLightLevels(p.colour.light, f);
    return p;
}

// Fills in only the stream and the end mark; time, duration and contents are up to the caller. The
// result is always true, for returning directly.
static bool deliver(SourceSample& out, StreamKind stream, bool end = false) {
    out.stream = stream;
    out.end = end;
    return true;
}

// A failed read or decode of one stream.
static bool deliverError(SourceSample& out, StreamKind stream, const char* call, int code, Failure& failure) {
    out.stream = stream;
    return failed(failure, kVideoDamaged, call, code);
}

// Prefers FFmpeg's best-effort timestamp, which can fill in for a missing pts, and falls back to 0
// when there is none at all.
static int64_t timeOfPicture(const Source& s, const AVFrame* f) {
    const int64_t ticks = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    return ticks != AV_NOPTS_VALUE ? timeOf(s, s.video, ticks) : 0;
}

// Moves the scratch frame into out. Time, duration and format are read first, because
// av_frame_move_ref resets the frame it moves from.
static void takePicture(Source& s, SourceSample& out) {
    AVFrame* f = s.scratch;
    out.time = timeOfPicture(s, f);
    out.duration = durationOf(s, s.video, f->pkt_duration);
    PictureFormat format = formatOf(f);
    // The first picture sets the format without counting as a change. Later only size or pixel
    // format raise formatChanged; a difference in colour alone neither raises it nor updates
    // s.current.
    if (s.current.pixelFormat < 0) {
        s.current = format;
    } else if (format.width != s.current.width || format.height != s.current.height ||
               format.pixelFormat != s.current.pixelFormat) {
        s.current = format;
        out.formatChanged = true;
    }
    out.frame = need(av_frame_alloc());
    av_frame_move_ref(out.frame, f);
}

// Turns a decoded sound frame into 16-bit interleaved PCM at the chosen rate and channels.
// False when the resampler fails; an empty result is left for the caller to skip.
static bool takeSound(Source& s, SourceSample& out, Failure& failure) {
    AVFrame* in = s.scratch;
    AVFrame* pcm = need(av_frame_alloc());
    // Only format, layout and rate are set; swr_convert_frame allocates the samples itself.
    pcm->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&pcm->ch_layout, s.pcmChannels);
    pcm->sample_rate = s.pcmRate;
    int r = AVERROR(EINVAL);
    const char* call = "swr_convert_frame";
    // Two tries allow for one rebuild: if the frame no longer matches the resampler's setup, the
    // first try frees it and the second configures a new one from this same frame. A mismatch on
    // the second try is reported as a failure.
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
    // The timestamp has to be read before av_frame_unref wipes the frame's fields.
    int64_t ticks = in->best_effort_timestamp != AV_NOPTS_VALUE ? in->best_effort_timestamp : in->pts;
    av_frame_unref(in);
    if (r < 0) {
        av_frame_free(&pcm);
        return deliverError(out, StreamKind::Sound, call, r, failure);
    }
    out.time = ticks != AV_NOPTS_VALUE ? timeOf(s, s.sound, ticks) : 0;
    // The length follows from the samples actually produced, not from the packet: 1024 samples at
    // 48000 Hz last 213333 units.
    out.duration = av_rescale(pcm->nb_samples, 10000000, s.pcmRate);
    out.frame = pcm;
    return true;
}

// Serves the held sound in file order before reading on, giving 0 or FFmpeg's error code. While
// priming, the held packets are skipped, since they would only be held again and the file would
// never advance.
static int nextPacket(Source& s) {
    if (s.heldNext < s.held.size() && !s.priming) {
        AVPacket*& p = s.held[s.heldNext++];
        av_packet_move_ref(s.packet, p);
        // Freeing also nulls the slot, so closeSource or seekSource can run over the whole vector
        // midway without freeing a packet twice.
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

// What one step of reading gave: nothing (try the next place), a reason to start again
// from the decoders, a delivery, or a failure.
enum class Step { Next, Again, Delivered, Failed };

static Step delivered(SourceSample& out, StreamKind stream, bool end = false) {
    deliver(out, stream, end);
    return Step::Delivered;
}

static Step failedStep(SourceSample& out, StreamKind stream, const char* call, int code, Failure& failure) {
    deliverError(out, stream, call, code, failure);
    return Step::Failed;
}

static bool soundOn(const Source& s) {
    return s.sound.selected && s.sound.index >= 0;
}

// The earliest time left undecoded, as a sample of its own.
static Step deliverUndecoded(Source& s, SourceSample& out) {
    // Needs a non-empty list. The list is kept ascending, so the front is the earliest time; the
    // sample goes out with that time and no frame.
    out.time = s.undecoded.front();
    out.undecoded = true;
    s.undecoded.erase(s.undecoded.begin());
    return delivered(out, StreamKind::Video);
}

// A picture the video decoder has ready, or its end. Times left undecoded go out
// first where they come before it: a decoder outputs a picture only after every
// packet of an earlier picture has been sent to it.
static Step receivePicture(Source& s, SourceSample& out, Failure& failure) {
    SourceStream& v = s.video;
    if (!v.selected || v.ended) return Step::Next;
    if (!s.hasWaiting) {
        const int r = avcodec_receive_frame(v.decoder, s.scratch);
        if (r == AVERROR_EOF) {
            // The decoder keeps answering end of stream, so the remaining undecoded times leave
            // one per call before the end itself is delivered.
            if (!s.undecoded.empty()) return deliverUndecoded(s, out);
            v.ended = true;
            return delivered(out, StreamKind::Video, true);
        }
        if (r == AVERROR(EAGAIN)) return Step::Next;
        if (r != 0) return failedStep(out, StreamKind::Video, "avcodec_receive_frame", r, failure);
        // With 333667 left undecoded and a picture ready at 667333, the picture is parked in
        // s.waiting, 333667 goes out first, and the next call delivers the picture. On equal times
        // the picture goes first.
        if (s.undecoded.empty() || s.undecoded.front() >= timeOfPicture(s, s.scratch)) {
            takePicture(s, out);
            return delivered(out, StreamKind::Video);
        }
        // A moved-from sample keeps its old flags, and takePicture only ever raises formatChanged,
        // so a stale one would be repeated without this reset.
        s.waiting = SourceSample();
        takePicture(s, s.waiting);
        s.hasWaiting = true;
    }
    if (!s.undecoded.empty() && s.undecoded.front() < s.waiting.time) return deliverUndecoded(s, out);
    out = std::move(s.waiting);
    s.hasWaiting = false;
    return delivered(out, StreamKind::Video);
}

// Sound the sound decoder has ready, or its end.
static Step receiveSound(Source& s, SourceSample& out, Failure& failure) {
    SourceStream& a = s.sound;
    if (!soundOn(s) || !a.decoder || a.ended) return Step::Next;
    const int r = avcodec_receive_frame(a.decoder, s.scratch);
    if (r == 0) {
        if (!takeSound(s, out, failure)) return Step::Failed;
        if (out.frame->nb_samples > 0) return delivered(out, StreamKind::Sound);
        // The resampler may keep all its input for now. The empty frame is released and reading
        // starts over, so no caller sees a sound sample without samples.
        out = SourceSample();
        return Step::Again;
    }
    if (r == AVERROR_EOF) {
        a.ended = true;
        return delivered(out, StreamKind::Sound, true);
    }
    if (r != AVERROR(EAGAIN)) return failedStep(out, StreamKind::Sound, "avcodec_receive_frame", r, failure);
    return Step::Next;
}

// After the last packet: the decoders are told so, then each stream's end goes out.
static Step drainAtEnd(Source& s, SourceSample& out) {
    SourceStream& v = s.video;
    SourceStream& a = s.sound;
    if (v.selected && !v.drained) {
        avcodec_send_packet(v.decoder, nullptr);
        v.drained = true;
        return Step::Again;
    }
    if (soundOn(s) && a.decoder && !a.drained) {
        avcodec_send_packet(a.decoder, nullptr);
        a.drained = true;
        return Step::Again;
    }
    // Passed-through sound has no decoder to report its end, so the end is made here, once.
    if (soundOn(s) && !a.decoder && !a.ended) {
        a.ended = true;
        return delivered(out, StreamKind::Sound, true);
    }
    // Everything has ended; further reads keep giving the end of the video.
    return delivered(out, StreamKind::Video, true);
}

// Keeps a sound packet read while the first picture decodes.
static void holdPacket(Source& s, AVPacket* p) {
    AVPacket* keep = need(av_packet_alloc());
    try {
        // The slot is secured before the data moves, so a failed push_back leaves p intact. The
        // size is counted before the move as well, because moving resets it.
        s.held.push_back(keep);
    } catch (const std::bad_alloc&) {
        av_packet_free(&keep);
        throw;
    }
    s.heldBytes += p->size;
    av_packet_move_ref(keep, p);
}

// The next packet from the file, to the decoder of its stream or, for sound passed
// through, out as it is.
static Step takePacket(Source& s, SourceSample& out, Failure& failure) {
    SourceStream& v = s.video;
    SourceStream& a = s.sound;
    int r = nextPacket(s);
    if (r == AVERROR_EOF) {
        s.demuxEnded = true;
        // The read loop goes round once more and, seeing demuxEnded, drains the decoders instead
        // of reading.
        return Step::Again;
    }
    if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (r < 0) return failedStep(out, StreamKind::Video, "av_read_frame", r, failure);
    AVPacket* p = s.packet;
    if (p->stream_index == v.index && v.selected) {
        if (!s.firstVideoSeen) {
            // Taken from the first video packet in file order, which is decode order, so with
            // reordered pictures it need not be the earliest time shown.
            s.firstVideoTime = packetTime(s, v, *p);
            s.firstVideoSeen = true;
        }
        if (s.leaveOut && p->pts != AV_NOPTS_VALUE) {
            const int64_t t = timeOf(s, v, p->pts);
            const bool unreferenced = unreferencedPicture(s.nal, p->data, size_t(p->size));
            // The callback is asked about every video packet with a pts, but its yes counts only
            // for a picture no other depends on. Dropping a referenced one would damage the
            // pictures predicted from it.
            if (s.leaveOut(t, unreferenced) && unreferenced) {
                // Packets come in decode order, so times can arrive as 400 then 200; inserting at
                // the upper bound keeps the list ascending, as receivePicture expects.
                s.undecoded.insert(std::upper_bound(s.undecoded.begin(), s.undecoded.end(), t), t);
                av_packet_unref(p);
                return Step::Next;
            }
        }
        // The decoder has room at this point: a packet is fetched only after receivePicture found
        // that it wants more input.
        r = avcodec_send_packet(v.decoder, p);
        av_packet_unref(p);
        if (r < 0 && r != AVERROR_EOF) return failedStep(out, StreamKind::Video, "avcodec_send_packet", r, failure);
    } else if (p->stream_index == a.index && soundOn(s)) {
        if (!s.firstSoundSeen) {
            s.firstSoundTime = packetTime(s, a, *p);
            s.firstSoundSeen = true;
        }
        if (!a.decoder) {
            out.time = packetTime(s, a, *p);
            // Time and duration are read while the packet still has its fields; av_packet_move_ref
            // clears them.
            out.duration = durationOf(s, a, p->duration);
            out.packet = need(av_packet_alloc());
            av_packet_move_ref(out.packet, p);
            return delivered(out, StreamKind::Sound);
        }
        r = avcodec_send_packet(a.decoder, p);
        av_packet_unref(p);
        if (r < 0 && r != AVERROR_EOF) return failedStep(out, StreamKind::Sound, "avcodec_send_packet", r, failure);
    } else if (s.priming && isSoundStream(s, p->stream_index) && s.heldBytes < kHeldLimit) {
        holdPacket(s, p);  // bounded, for a file whose pictures never decode
    } else {
        av_packet_unref(p);
    }
    return Step::Next;
}

// Delivers one sample per call, true with out filled or false with failure. Ends are samples too,
// one stream at a time, so a true return alone does not mean there is more to read.
bool readSourceSample(Source& s, SourceSample& out, Failure& failure) {
    out = SourceSample();
    if (s.hasPrimed) {
        out = std::move(s.primed);
        s.hasPrimed = false;
        // An empty sentence marks a primed read that succeeded. A stored failure is given out
        // once, and the next call goes on reading from the file.
        if (s.primedFailure.sentence.empty()) return true;
        failure = s.primedFailure;
        return false;
    }
    if (!s.format) return deliverError(out, StreamKind::Video, "avformat_open_input", AVERROR(EINVAL), failure);
    for (;;) {
        // Pictures and sound waiting in the decoders go first.
        Step step = receivePicture(s, out, failure);
        if (step == Step::Next) step = receiveSound(s, out, failure);
        if (step == Step::Next) step = s.demuxEnded ? drainAtEnd(s, out) : takePacket(s, out, failure);
        if (step == Step::Delivered) return true;
        if (step == Step::Failed) return false;
    }
}

// Lands on a key frame at or before the time, so the first samples read afterwards can be earlier
// than asked. Needs an opened video decoder. The format in s.current and the first packet times
// survive, so a format that differs across the seek still raises formatChanged.
bool seekSource(Source& s, int64_t time, Failure& failure) {
    if (!s.format || s.video.index < 0) return failed(failure, kVideoCantBeSearched, nullptr, 0);
    AVStream* st = s.format->streams[s.video.index];
    int64_t target = ticksOf(s, s.video, time) - s.seekBackTicks;
    // A target before every key frame would find none: the first sample is the floor.
    if (avformat_index_get_entries_count(st) > 0)
        target = std::max(target, avformat_index_get_entry(st, 0)->timestamp);
    const int r = av_seek_frame(s.format, s.video.index, target, AVSEEK_FLAG_BACKWARD);
    if (r < 0) return failed(failure, kVideoCantBeSearched, "av_seek_frame", r);
    // What was buffered belongs to the old position and would come out ahead of the new samples.
    // It is dropped only after the seek succeeded, so a failed one loses none of it.
    s.primed = SourceSample();
    s.hasPrimed = false;
    s.undecoded.clear();
    s.waiting = SourceSample();
    s.hasWaiting = false;
    for (AVPacket*& p : s.held) av_packet_free(&p);
    s.held.clear();
    s.heldNext = 0;
    s.heldBytes = 0;
    for (SourceStream* stream : {&s.video, &s.sound}) {
        // Flushing also takes a decoder out of draining, which lets it accept packets again after
        // the end was reached. The two flags must be cleared along with it, or the stream would
        // stay silent.
        if (stream->decoder) avcodec_flush_buffers(stream->decoder);
        stream->drained = stream->ended = false;
    }
    // The resampler can still hold samples from before the seek; takeSound makes a new one when
    // the next sound frame arrives.
    swr_free(&s.resampler);
    s.demuxEnded = false;
    return true;
}
