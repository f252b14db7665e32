#pragma once
// media/reader_samples: a Reader's samples of both streams in file order, each at
// its time on the file's time line. read takes its pictures from here; the writer
// takes every sample, and what a copy takes over from the source: the frame rate,
// the colour description and the plan for the sound. Internal to media/.
//
// The one rule for frame times, shared by everything that reads frames (the scan,
// the player, the save): a stamp less the stream's bias, which the stream's first
// packet fixes (sample 0 in decode order, whose time the index knows), never the
// first picture a decoder hands out, which may come after leading pictures it could
// not decode. A picture before the start is neither shown nor copied, as players
// don't show it either; one less than 1 ms early is placed at 0.
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "base/yuv.h"
#include "media/timed_sample.h"
#include "media/video_colour.h"

struct AVCodecParameters;
struct Reader;

// What a copy does with the sound.
struct SoundPlan {
    AudioMode mode = AudioMode::None;
    const AVCodecParameters* parameters = nullptr;  // Copy: the source stream's, kept by the Reader
    int32_t timeBaseNum = 0, timeBaseDen = 0;       // Copy: what its packet times count
    int32_t pcmRate = 0, pcmChannels = 0;           // ToAac: the decoded PCM
};

// The next sample of any selected stream. Fails on a read error and on pictures
// that shrink below the size opening told.
bool nextSample(Reader& reader, TimedSample& out, Failure& failure);
// Copies a sample's picture into a frame of the size opening told (any strides): NV12,
// or 10-bit planar when into is 10-bit; into takes the source's colour codes.
bool copyFrame(Reader& reader, const TimedSample& picture, Yuv& into, Failure& failure);
// Hands a sample's 4:2:0 planar picture (8 or 10 bits) to a frame without a copy
// (media/picture_conversion's lendPicture), with the source's colour codes. False,
// and the sample untouched, for any other layout.
bool lendFrame(Reader& reader, TimedSample& picture, Yuv& into);

FrameRate frameRate(const Reader& reader);
// The colour a copy is written in: the source's (RGB ones as BT.709 YUV).
VideoColour copyColour(const Reader& reader);
// The source's sample aspect ratio (1:1 when it gives none).
void sampleAspect(const Reader& reader, int32_t& num, int32_t& den);
SoundPlan soundPlan(const Reader& reader);
