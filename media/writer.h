#pragma once
// media/writer: makes the hidden copy of a video. Decodes the source with a Reader
// of its own, hands every frame to a callback that changes it in place, and encodes
// H.264 (High, no B-frames, a key frame every 2 s) into an MP4, with the sound copied
// (AAC) or encoded to AAC. The copy keeps the source's time line: each stream starts
// where the source's does, frames keep their times, and sound before the picture (AAC
// priming) stays before it through the muxer's edit list. Nothing else is carried over:
// no container or stream metadata (place, title, dates, maker tags). A first pass may
// use hardware; if it fails or the encoder reordered frames, the copy is made again in
// software.
#include <cstdint>
#include <functional>
#include <string>
#include "base/failure.h"
#include "base/yuv.h"

// Called with each decoded frame and its time (100 ns, the Reader's time line); may change the bytes.
using FrameCallback = std::function<void(Yuv& frame, int64_t time)>;
// Called with the fraction done, 0 to 1; false stops the copy.
using ProgressCallback = std::function<bool(double fraction)>;

// What the writer tells its caller while it copies. onSecondPass (may be empty)
// is called when the copy starts over in software, before its first frame.
struct WriteHooks {
    FrameCallback onFrame;
    ProgressCallback onProgress;
    std::function<void()> onSecondPass;
};

enum class PassOutcome : int32_t { Done, Cancelled, Failed, DiskFull, Reordered };

// Writes the copy to output. On failure says why, except after a stop by onProgress,
// when the failure is empty. The output may be left behind in any state.
bool writeVideo(const std::string& source, const std::string& output, const WriteHooks& hooks, Failure& failure);

// The sentence for a failed writer call (a negative AVERROR code), kept with the
// call and its code: DiskFull for a full disk, quota or file-size limit, Failed
// for anything else.
PassOutcome saveErrorMessage(int code, const char* call, Failure& failure);

// Mean bit rate of the copy: 0.1 bit per pixel per frame without a source rate,
// otherwise the source's (1.6 times it for HEVC), kept within 0.05 to 0.3.
int64_t copyBitrate(int32_t width, int32_t height, double fps, int64_t sourceBitrate, const std::string& codec);
// Frames between key frames: two seconds, at least 1.
int32_t keyFrameInterval(double fps);
