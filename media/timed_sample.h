#pragma once
// media/timed_sample: one sample on the file's time line and the small facts of a
// video's streams that the Reader holds and the writer is handed. Internal to media/.
#include <cstdint>

#include "media/ffmpeg_source.h"

struct FrameRate {
    int32_t num = 30, den = 1;
};

enum class AudioMode : int32_t {
    None = 0,   // no sound, or it can't be kept
    Copy = 1,   // AAC: packets passed through unchanged
    ToAac = 2,  // decoded to 16-bit PCM, to be encoded as AAC
};

// One sample of either stream, or the end of one.
struct TimedSample {
    SourceSample sample;  // the stream, its end and the data; sample.time is the decoder's
    int64_t time = 0;     // on the time line: pictures at 0 or later, sound may be negative
    bool early = false;   // a picture before the start
};
