#pragma once
// media/reader: decodes the frames of an MP4, MOV or M4V video into NV12 Yuv frames
// (10-bit planar for a copy that keeps 10 bits) with presentation times on the file's own time line, and jumps to a time. The
// scan, the player and the follow job open a video, read its frames in order, seek
// and close it; that is all of the reader outside media/ (the writer opens its
// Reader for a copy and reads it through media/reader_samples).
//
// What a reader decides when it opens a file (media/reader_configure): which streams
// are used, which videos are refused and with which words, the frame size, rotation,
// rate, count, duration and bit rate (partly from the MP4 index), and the sound.
// Frame times are the index's presentation times (media/reader_samples).
//
// A Reader belongs to one thread at a time. Times are signed counts of 100 ns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/yuv.h"
#include "media/file_access.h"

// Video is available: set at start-up; always true in this build (FFmpeg is linked).
extern std::atomic<bool> videoReady;

// What opening a video tells.
struct VideoInfo {
    int32_t width = 0, height = 0;  // size of the frames read delivers (even)
    int32_t rotation = 0;           // 0, 90, 180, 270: clockwise turn still to apply for display
    double fps = 0;
    int64_t duration = 0;           // 100 ns
    int64_t frameCount = 0;
    int64_t bitrate = 0;            // source video bits per second; 0 when not given
    bool fullRange = false;         // nominal range is 0 to 255
    bool tenBit = false;            // the copy is 10-bit HEVC (HDR, BT.2020 or a deeper source)
    std::string codec;              // "h264", "hevc" or the sample entry's four letters, lower case
    bool keepAudio = false;         // the sound will be written to a saved copy
    std::string audioCodec;         // "aac", "mp3", "pcm", "opus", "ac3" or four letters; empty: no sound
    std::string notes;              // warnings for the user, joined by single spaces
    FileStamp file;                 // the file as it was opened
};

// One open video (its insides are media/'s).
struct Reader;

// Releases everything; null is allowed.
void closeVideo(Reader* reader);
struct CloseVideo {
    void operator()(Reader* reader) const { closeVideo(reader); }
};
// An open video, closed when it goes.
using ReaderPtr = std::unique_ptr<Reader, CloseVideo>;

// Opens a video and decodes its first frame, which the first read returns. Null with
// why on failure.
ReaderPtr openVideo(const std::string& path, VideoInfo& info, Failure& failure);

// For the writer: opens a video as openVideo does, with its sound selected and no
// frame read yet; its samples are taken through media/reader_samples. A known
// `expected` stamp (the scan's) must match the file opened, or the copy is refused.
ReaderPtr openVideoForCopy(const std::string& path, const FileStamp& expected, VideoInfo& info, Failure& failure);
// True while the opened file is as it was opened (nothing rewrote it since).
bool fileUnchanged(const Reader& reader, const VideoInfo& info);

enum class ReadOutcome : int32_t {
    Frame,       // a frame and its time
    End,         // no frame is left
    Error,       // with why
    NotDecoded,  // a frame's time only: its picture was left out (see leaveOutPictures)
};
// The next frame into frame (8-bit NV12, the size opening told, with the source's
// colour codes; its buffers are reused when they fit) and its time.
ReadOutcome read(Reader& reader, Yuv& frame, int64_t& time, Failure& failure);
// The next frame as the decoder made it, for a reader that only looks at it (the
// scan): a 4:2:0 planar picture of 8 or 10 bits is lent without a copy (the frame's
// planes point into it and the frame keeps it alive; read it, never write it);
// any other layout is converted as read converts it.
ReadOutcome readAsDecoded(Reader& reader, Yuv& frame, int64_t& time, Failure& failure);
// For a reader that needs only some frames (the scan): asked, for every frame in
// decode order before it is decoded, with its time and whether no other frame
// refers to it (H.264 and HEVC as MP4 stores them), leaveOut returning true
// leaves such a frame undecoded; readAsDecoded then gives NotDecoded at its place
// in time. An empty function decodes every frame again.
void leaveOutPictures(Reader& reader, std::function<bool(int64_t time, bool unreferenced)> leaveOut);
// After success the next read returns the first frame whose time is at least
// t - 5,000 (0.5 ms), or End if there is none. Decoding from the key frame before
// t can take seconds: a set `stop` ends it between frames, false with an empty failure.
bool seek(Reader& reader, int64_t t, Failure& failure, const std::atomic<bool>* stop = nullptr);
