#pragma once
// media/reader_state: the Reader record and the steps the reader's own files share.
// Only media/reader*.cpp include it; everyone else holds a Reader through
// media/reader.h or media/reader_samples.h.
#include <cstdint>
#include <limits>
#include <string>

#include "base/failure.h"
#include "media/ffmpeg_source.h"
#include "media/picture_conversion.h"
#include "media/timed_sample.h"
#include "media/video_colour.h"

struct VideoInfo;
struct FileStamp;

inline constexpr int64_t kNoStart = std::numeric_limits<int64_t>::min();

struct Reader {
    Source source;
    PictureConverter converter;
    int32_t videoStream = -1, audioStream = -1;  // container stream numbers
    AudioMode audioMode = AudioMode::None;
    int32_t pcmRate = 0, pcmChannels = 0;        // the PCM of ToAac
    FrameRate rate;
    VideoColour colour;                          // as read, and as the copy is written
    int32_t rotation = 0;                        // 0, 90, 180 or 270
    int32_t sarNum = 1, sarDen = 1;              // sample aspect ratio
    int32_t nativeWidth = 0, nativeHeight = 0;   // coded size from the stream's type
    int32_t visibleWidth = 0, visibleHeight = 0; // size delivered (even)
    int64_t videoStart = kNoStart;               // first video / sound sample's time by the index;
    int64_t audioStart = kNoStart;               // kNoStart for fragmented files
    int64_t bias = 0, soundBias = 0;             // stamp minus time, fixed at the first packet
    bool biasKnown = false, soundBiasKnown = false;
    int64_t duration = 0;
    TimedSample pending;                         // a picture not yet handed out
    bool hasPending = false;
    bool endReached = false;

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { closeSource(source); }
};

// Opens the file and makes every choice about it (media/reader_configure); with
// selectSound the sound stream delivers samples too. A known `expected` stamp
// must be the opened file's.
bool configure(const std::string& path, const FileStamp& expected, bool selectSound, Reader& reader, VideoInfo& info,
               Failure& failure);
// What a video stamp less is its time on the time line, fixed at the stream's first
// packet (media/reader_samples).
int64_t pictureBias(Reader& reader);
// Takes the format of the pictures now delivered: the first time, or after the
// decoder said it changed.
bool refreshFormat(Reader& reader, bool firstTime, Failure& failure);
