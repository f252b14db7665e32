#pragma once
// media/reader: decodes the frames of an MP4, MOV or M4V video into NV12 Yuv frames
// with presentation times on the file's own time line, and jumps to a time. Decoding
// is FFmpeg's (media/ffmpeg_source); this file owns the choices around it: which
// streams are used, which videos are refused and with which words, the frame size,
// rotation, rate, count, duration and bit rate (partly from the MP4 index), the time
// bias that puts the first frame where the edit list says, the sound decision, and
// seeking that lands on the first frame at or after the asked time.
//
// The scan, the player and the follow job use openVideo, read, seek and closeVideo.
// The writer makes a Reader of its own, runs configure with sound selected, pulls
// samples with readSourceSample(reader.source, ...) itself, and uses refreshFormat
// (on SampleFormatChanged) and copyFrame.
//
// A Reader belongs to one thread at a time. Times are signed counts of 100 ns.
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include "base/failure.h"
#include "base/yuv.h"
#include "media/ffmpeg_source.h"

// Video is available: set at start-up; always true in this build (FFmpeg is linked).
extern std::atomic<bool> videoReady;

// What opening a video tells (filled by configure).
struct VideoInfo {
    int32_t width = 0, height = 0;  // size of the frames read delivers (even)
    int32_t rotation = 0;           // 0, 90, 180, 270: clockwise turn still to apply for display
    double fps = 0;
    int64_t duration = 0;           // 100 ns
    int64_t frameCount = 0;
    int64_t bitrate = 0;            // source video bits per second; 0 when not given
    bool fullRange = false;         // nominal range is 0 to 255
    std::string codec;              // "h264", "hevc" or the sample entry's four letters, lower case
    bool keepAudio = false;         // the sound will be written to a saved copy
    std::string audioCodec;         // "aac", "mp3", "pcm", "opus", "ac3" or four letters; empty: no sound
    std::string notes;              // warnings for the user, joined by single spaces
};

enum class AudioMode : int32_t {
    None = 0,   // no sound, or it can't be kept
    Copy = 1,   // AAC: packets passed through unchanged
    ToAac = 2,  // decoded to 16-bit PCM (pcmRate, pcmChannels), to be encoded as AAC
};

inline constexpr int64_t kNoStart = std::numeric_limits<int64_t>::min();

// One open video. Owns its decoders: released by closeVideo, or when it goes out of scope.
struct Reader {
    Source source;
    int32_t videoStream = -1, audioStream = -1;  // container stream numbers
    AudioMode audioMode = AudioMode::None;
    int32_t pcmRate = 0, pcmChannels = 0;        // the PCM type of ToAac
    int32_t rateNum = 30, rateDen = 1;           // frame rate
    bool fullRange = false;                      // nominal range
    int32_t matrix = 2, primaries = 2, transfer = 2;  // FFmpeg colour codes; 2 (unspecified) for HDR
    int32_t rotation = 0;                        // 0, 90, 180 or 270
    int32_t nativeWidth = 0, nativeHeight = 0;   // coded size from the stream's type
    int32_t visibleWidth = 0, visibleHeight = 0; // size delivered (even)
    int64_t videoStart = kNoStart;               // first video / sound sample's time by the index;
    int64_t audioStart = kNoStart;               // kNoStart for fragmented files
    int64_t bias = 0, soundBias = 0;             // stamp minus time, fixed at the first packet
    bool biasKnown = false, soundBiasKnown = false;
    int64_t duration = 0;
    SourceSample pending;                        // a decoded picture not yet handed out
    bool hasPending = false;
    int64_t pendingTime = 0;
    bool endReached = false;

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();
};

// Opens a video and decodes its first frame, which the first read returns. Null with
// why on failure.
Reader* openVideo(const std::string& path, VideoInfo& info, Failure& failure);
// The next frame into frame (NV12, visible size; its buffers are reused when they fit)
// and its time. 1: a frame, 0: the end, -1: an error, with why.
int32_t read(Reader& reader, Yuv& frame, int64_t& time, Failure& failure);
// After success the next read returns the first frame whose time is at least
// t - 5,000 (0.5 ms), or 0 if there is none.
bool seek(Reader& reader, int64_t t, Failure& failure);
// Releases everything; null is allowed.
void closeVideo(Reader* reader);

// Shared with the writer.
bool configure(const std::string& path, bool hardwareAllowed, bool selectSound, Reader& reader,
               VideoInfo& info, Failure& failure);
// Makes the next video frame pending (1), or 0 at the end, -1 on error.
int32_t readSample(Reader& reader, Failure& failure);
// Copies a decoded picture into packed planes: y has visibleWidth bytes a row and
// visibleHeight rows, uv visibleWidth bytes a row and visibleHeight/2 rows.
bool copyFrame(Reader& reader, const AVFrame* sample, uint8_t* y, uint8_t* uv, Failure& failure);
// Takes the format of the pictures now delivered (first time, or after SampleFormatChanged).
bool refreshFormat(Reader& reader, bool firstTime, Failure& failure);

// The one rule for frame times, shared by everything that reads frames (the scan, the
// player, the save): a stamp less the stream's bias, which the stream's first packet
// fixes (sample 0 in decode order, whose time the index knows), never the first picture
// a decoder hands out, which may come after leading pictures it could not decode.
// False for a picture before the start, which players don't show either; one less than
// 1 ms early is placed at 0.
bool placePicture(Reader& reader, const SourceSample& picture, int64_t& time);
// A sound sample's time on the same line (negative before the start).
int64_t soundTime(Reader& reader, const SourceSample& sound);
