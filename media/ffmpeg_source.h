#pragma once
// media/ffmpeg_source: the demuxer and decoders under a Reader. It offers what the
// reader relies on from a media framework: the streams and their native types,
// pictures decoded in presentation order, sound passed through as packets or decoded
// to 16-bit PCM, samples of every selected stream in file order with times on the
// file's edit-list time line, and a seek that lands at or before a time. Internal
// to media/; a Source belongs to the thread that owns its Reader.
//
// FFmpeg's own edit-list handling is switched off (it drops or shifts frames); the
// program's MP4 index gives each track's placement (media/track_timeline) and times
// are worked out from the raw stream ticks with the index's own rounding, so a
// frame's time equals its sample's presentation time exactly.
//
// A call that fails says why in a Failure, with the FFmpeg call and its AVERROR code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "media/nal_reference.h"
#include "media/track_timeline.h"
#include "media/video_colour.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

struct SourceStream {
    int32_t index = -1;                 // container stream number; -1: none
    AVCodecContext* decoder = nullptr;  // null for sound passed through as packets
    TrackTimeline timeline;             // no timescale: the stream's own times
    bool selected = false;  // delivers samples
    bool drained = false;   // the decoder was told the stream ended
    bool ended = false;     // the end was handed out
};

// What a stream's native type says, before any decoding.
enum class StreamKind : int32_t { Other = 0, Video = 1, Sound = 2 };
struct StreamType {
    StreamKind kind = StreamKind::Other;
    int32_t codecId = 0;     // AVCodecID
    uint32_t codecTag = 0;   // the sample entry's four letters, first letter in the low byte
    int32_t width = 0, height = 0;   // coded frame size
    int32_t sarNum = 0, sarDen = 0;  // sample aspect ratio; 0 when not given
    int32_t rotation = 0;            // clockwise turn to upright: 0, 90, 180 or 270
    int32_t rateNum = 0, rateDen = 0;  // frame rate; 0 when not declared
    int64_t bitrate = 0;             // bits per second; 0 when not given
    int32_t sampleRate = 0, channels = 0;
    int32_t timeBaseNum = 0, timeBaseDen = 0;  // what the stream's packet times count
    bool subtitles = false;          // Other streams a copy leaves out, by what they hold
    bool timecode = false;
    bool data = false;               // timed data of another kind (places, sensors)
};

// The format of the pictures being delivered (a media framework's "current type").
struct PictureFormat {
    int32_t width = 0, height = 0;  // frame size as decoded (cropping applied)
    int32_t pixelFormat = -1;       // AVPixelFormat; -1 before the first picture
    VideoColour colour;
};

// One delivery: a picture, a piece of sound, or the end of a stream. Owns its frame
// or packet.
struct SourceSample {
    StreamKind stream = StreamKind::Other;  // Video or Sound
    bool end = false;            // the stream has ended; nothing comes with it
    bool formatChanged = false;  // this picture's format differs from the previous one
    bool undecoded = false;      // a picture left undecoded (see Source::leaveOut): its time only
    int64_t time = 0;            // 100 ns on the file's time line
    int64_t duration = 0;        // 100 ns; 0 when unknown
    AVFrame* frame = nullptr;    // a decoded picture, or 16-bit interleaved PCM
    AVPacket* packet = nullptr;  // compressed sound passed through unchanged

    SourceSample() = default;
    SourceSample(SourceSample&& other) noexcept;
    SourceSample& operator=(SourceSample&& other) noexcept;
    SourceSample(const SourceSample&) = delete;
    SourceSample& operator=(const SourceSample&) = delete;
    ~SourceSample();
};

struct Source {
    int fd = -1;                      // the file, read with pread
    int64_t position = 0;             // where the demuxer reads next
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* scratch = nullptr;
    SourceStream video, sound;
    int32_t pcmRate = 0, pcmChannels = 0;
    SwrContext* resampler = nullptr;
    PictureFormat current;            // of the last picture handed out (or primed)
    bool demuxEnded = false;
    bool firstVideoSeen = false, firstSoundSeen = false;
    int64_t firstVideoTime = 0;       // the first video / sound packet's time (decode order
    int64_t firstSoundTime = 0;       // sample 0), whatever the decoders hand out first
    int64_t seekBackTicks = 0;        // longest composition offset: a seek aims this much earlier
    // Sound read while priming, delivered from heldNext on before new packets. A vector,
    // not a deque: an empty one owns no memory, so closing allocates nothing.
    std::vector<AVPacket*> held;
    size_t heldNext = 0;
    int64_t heldBytes = 0;
    SourceSample primed;              // the first picture, decoded to learn the format,
    bool hasPrimed = false;           // or the failure that decoding it met
    Failure primedFailure;
    bool priming = false;             // sound packets read now are held, not dropped
    // Asked for every video packet with its time on the file's time line and whether
    // no other picture refers to it; true leaves such a picture undecoded. Its time
    // is handed out in presentation order as an undecoded sample.
    std::function<bool(int64_t time, bool unreferenced)> leaveOut;
    NalLayout nal;                    // how the video's samples are read for that
    std::vector<int64_t> undecoded;   // times left undecoded and not yet handed out, rising
    SourceSample waiting;             // a picture held back while earlier undecoded times go out
    bool hasWaiting = false;
};

// Opens the container of the file open as fd (no decoding yet); the source owns
// fd from here on, whether the open succeeds or not.
bool openSource(Source& source, int fd, Failure& failure);
// Frees everything; safe to call twice and on a source that never opened.
void closeSource(Source& source);

int32_t sourceStreamCount(const Source& source);
// The native type of stream i. Attached cover pictures count as Other.
StreamType sourceStreamType(const Source& source, int32_t i);
// The codec parameters of a container stream, for a writer copying it unchanged.
const AVCodecParameters* sourceParameters(const Source& source, int32_t i);
// Short codec name: "h264", "hevc", "aac", "mp3", "pcm", "opus", "ac3", else empty.
std::string sourceCodecName(int32_t codecId);
// The HDR light levels the container gives for stream i (none when it gives none;
// HEVC usually carries them in the pictures instead).
LightLevels streamLightLevels(const Source& source, int32_t i);
// Container duration in 100 ns; 0 when unknown.
int64_t sourceDuration(const Source& source);

// Opens the video decoder on stream i (frame threads), selects it and decodes the first
// picture, so that source.current tells the format. Fails when no decoder opens.
bool openVideoDecoder(Source& source, int32_t i, Failure& failure);
// Sets up sound on stream i: passed through as packets (decode false) or decoded to
// 16-bit PCM at rate and channels. False when FFmpeg can't decode it. Does not select it.
bool openSoundStream(Source& source, int32_t i, bool decode, int32_t rate, int32_t channels);

// The next sample of any selected stream, in file order. A failed read or decode
// fails; the stream that failed is in out.stream.
bool readSourceSample(Source& source, SourceSample& out, Failure& failure);

// Positions the selected streams so that the next pictures start at or before time
// (100 ns on the time line); decoders are flushed. Fails if the container refuses.
bool seekSource(Source& source, int64_t time, Failure& failure);
