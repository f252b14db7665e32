// media/reader_samples: a Reader's samples placed on the file's time line, and the
// settings a copy takes over. Runs on the thread that owns the Reader.
#include "media/reader_samples.h"

#include <algorithm>

#include "media/reader_state.h"

// Places decoded or passed-through samples on the file's time line by subtracting a per-stream
// bias from each stamp. Each bias is worked out on first use and then kept in the Reader, so the
// first call must come after the source has set its first sample time. nextSample reads, refreshes
// the format, then places; copyFrame and lendFrame turn its picture into a frame using the
// Reader's current colour and size.
int64_t pictureBias(Reader& r) {
    if (!r.biasKnown) {
        // With firstVideoTime 50000 and videoStart 20000 the bias is 30000, so stamp 50000 lands
        // at 20000. kNoStart is the lowest int64_t, so it must not enter the subtraction; stamps
        // then stand as they are.
        r.bias = r.videoStart == kNoStart ? 0 : r.source.firstVideoTime - r.videoStart;
        r.biasKnown = true;
    }
    return r.bias;
}

// False for a picture before the start; see the rule in the header.
static bool placePicture(Reader& r, const SourceSample& picture, int64_t& time) {
    const int64_t t = picture.time - pictureBias(r);
    time = std::max<int64_t>(t, 0);
    // Tests t, not the clamped time: -10000 (1 ms) is kept and placed at 0, while -10001 also gets
    // time 0 but counts as early.
    return t >= -10000;
}

// A sound sample's time on the same line (negative before the start).
static int64_t soundTime(Reader& r, const SourceSample& sound) {
    if (!r.soundBiasKnown) {
        r.soundBias = r.audioStart == kNoStart ? 0 : r.source.firstSoundTime - r.audioStart;
        r.soundBiasKnown = true;
    }
    return sound.time - r.soundBias;
}

bool nextSample(Reader& r, TimedSample& out, Failure& failure) {
    out = TimedSample();
    SourceSample& s = out.sample;
    if (!readSourceSample(r.source, s, failure)) return false;
    // Must come before the sample is handed out, since copyFrame and lendFrame read the colour and
    // visible size from the Reader.
    if (s.formatChanged && !refreshFormat(r, false, failure)) return false;
    // A sample without data, such as a stream's end, keeps time 0 and is not early.
    if (s.stream == StreamKind::Video && (s.frame || s.undecoded)) out.early = !placePicture(r, s, out.time);
    if (s.stream == StreamKind::Sound && (s.frame || s.packet)) out.time = soundTime(r, s);
    return true;
}

bool copyFrame(Reader& r, const TimedSample& picture, Yuv& into, Failure& failure) {
    into.fullRange = r.colour.fullRange ? 1 : 0;
    into.colour = {r.colour.matrix, r.colour.primaries, r.colour.transfer};
    return convertPicture(r.converter, picture.sample.frame, into, failure);
}

bool lendFrame(Reader& r, TimedSample& picture, Yuv& into) {
    // Lends first, so a refused layout returns before the colour fields of into are set here.
    if (!lendPicture(picture.sample.frame, r.visibleWidth, r.visibleHeight, into)) return false;
    into.fullRange = r.colour.fullRange ? 1 : 0;
    into.colour = {r.colour.matrix, r.colour.primaries, r.colour.transfer};
    return true;
}

FrameRate frameRate(const Reader& r) {
    return r.rate;
}

VideoColour copyColour(const Reader& r) {
    return r.colour;
}

void sampleAspect(const Reader& r, int32_t& num, int32_t& den) {
    num = r.sarNum;
    den = r.sarDen;
}

SoundPlan soundPlan(const Reader& r) {
    // With AudioMode::None the defaults stay: null parameters and zero rates.
    SoundPlan plan;
    plan.mode = r.audioMode;
    if (r.audioMode == AudioMode::Copy) {
        plan.parameters = sourceParameters(r.source, r.audioStream);
        const StreamType type = sourceStreamType(r.source, r.audioStream);
        plan.timeBaseNum = type.timeBaseNum;
        plan.timeBaseDen = type.timeBaseDen;
    } else if (r.audioMode == AudioMode::ToAac) {
        plan.pcmRate = r.pcmRate;
        plan.pcmChannels = r.pcmChannels;
    }
    return plan;
}
