#pragma once
// media/writer: makes the hidden copy of a video. Decodes the source with a Reader
// of its own, hands every frame to a callback that changes it in place, and encodes
// H.264 (High, no B-frames, a key frame every 2 s) into an MP4, or HEVC Main 10 for
// HDR, BT.2020 and 10-bit sources, with the source's colour description, HDR light
// levels and sample aspect ratio, with the sound copied
// (AAC) or encoded to AAC. The copy keeps the source's time line: each stream starts
// where the source's does, frames keep their times, and sound before the picture (AAC
// priming) stays before it through the muxer's edit list. Nothing else is carried over:
// no container or stream metadata (place, title, dates, maker tags), and no Dolby
// Vision configuration (it would describe a layer the copy does not have).
//
// One pass, in software. There is no hardware codec to try first, so a second pass
// would only repeat the same work before reporting the same failure; and libx264 is
// told to make no B-frames, so a copy never comes out reordered and is not read back
// to check.
#include <cstdint>
#include <functional>
#include <string>

#include "base/failure.h"
#include "base/yuv.h"
#include "media/file_access.h"

// Called with each decoded frame and its time (100 ns, the reader's time line); may change the bytes.
using FrameCallback = std::function<void(Yuv& frame, int64_t time)>;
// Called with the fraction done, 0 to 1; false stops the copy.
using ProgressCallback = std::function<bool(double fraction)>;

// What the writer tells its caller while it copies.
struct WriteHooks {
    FrameCallback onFrame;
    ProgressCallback onProgress;
};

// Writes the copy into output, a file open for writing (the caller names it and
// closes it). A known `scanned` stamp is the file as the scan read it: a source
// that is not that file, or is rewritten during the copy, is refused. On failure
// says why, except after a stop by onProgress (asked while the encoder finishes
// too), when the failure is empty. The output may be left in any state.
bool writeVideo(const std::string& source, const FileStamp& scanned, int output, const WriteHooks& hooks,
                Failure& failure);
