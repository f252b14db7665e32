// media/reader: opening a video to read its frames, reading them one by one, and
// seeking to the first frame at or after a time. Runs on the thread that owns the
// Reader.
#include "media/reader.h"

#include <algorithm>

#include "base/sentences.h"
#include "media/reader_samples.h"
#include "media/reader_state.h"

// Keeps at most one picture waiting in the Reader between calls. Opening and seeking fill that
// place; the two reads hand its picture out and empty it, and fetch another only when it is empty.
// pending, hasPending and endReached therefore have to change together, and seek resets all three
// before each jump.
std::atomic<bool> videoReady{true};

void closeVideo(Reader* reader) {
    delete reader;
}

// Makes the next picture pending.
static ReadOutcome readSample(Reader& r, Failure& failure) {
    r.pending = TimedSample();
    r.hasPending = false;
    for (;;) {
        if (r.endReached) return ReadOutcome::End;
        TimedSample s;
        if (!nextSample(r, s, failure)) return ReadOutcome::Error;
        if (s.sample.stream != StreamKind::Video) continue;
        // The end mark is noted before the picture is tested, so a last sample that carries both
        // still delivers its picture, and the next call returns End.
        if (s.sample.end) r.endReached = true;
        if ((!s.sample.frame && !s.sample.undecoded) || s.early) continue;
        r.pending = std::move(s);
        r.hasPending = true;
        return ReadOutcome::Frame;
    }
}

ReaderPtr openVideo(const std::string& path, VideoInfo& info, Failure& failure) {
    failure = Failure();
    ReaderPtr reader(new Reader);
    if (configure(path, FileStamp(), false, *reader, info, failure) && readSample(*reader, failure) == ReadOutcome::Frame)
        return reader;
    // A first frame that does not decode: the video can't be decoded, whatever call failed.
    if (failure.sentence.empty() || failure.sentence == kVideoDamaged) failure.sentence = kVideoCantBeDecoded;
    return nullptr;
}

ReaderPtr openVideoForCopy(const std::string& path, const FileStamp& expected, VideoInfo& info, Failure& failure) {
    failure = Failure();
    ReaderPtr reader(new Reader);
    // No picture is fetched here, because readSample would discard the sound samples it met on the
    // way.
    if (!configure(path, expected, true, *reader, info, failure)) return nullptr;
    return reader;
}

bool fileUnchanged(const Reader& reader, const VideoInfo& info) {
    return sameStamp(stampOf(reader.source.fd), info.file);
}

// Frames are swapped in and out of the scan's jobs: reuse a buffer that already fits.
static void prepareFrame(Yuv& frame, int32_t w, int32_t h) {
    // NV12 size: 1920 x 1080 gives 2,073,600 bytes of Y and 2 x 960 x 540 = 1,036,800 of UV.
    const size_t bytes = size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
    // The planar and pointer tests turn away a frame whose planes lie outside its own storage,
    // such as one lent earlier, so the copy never writes into a decoder's picture.
    if (frame.width == w && frame.height == h && !frame.planar && frame.bitDepth == 8 && frame.storage.size() == bytes &&
        frame.planes[0].data == frame.storage.data() && frame.planes[0].stride == w)
        return;
    allocateYuv(frame, w, h, false);
}

// A pending frame left undecoded goes out as its time alone.
static bool takeUndecoded(Reader& r, int64_t& time) {
    if (!r.pending.sample.undecoded) return false;
    time = r.pending.time;
    r.pending = TimedSample();
    r.hasPending = false;
    return true;
}

ReadOutcome read(Reader& r, Yuv& frame, int64_t& time, Failure& failure) {
    failure = Failure();
    if (!r.hasPending) {
        const ReadOutcome got = readSample(r, failure);
        if (got != ReadOutcome::Frame) return got;
    }
    if (takeUndecoded(r, time)) return ReadOutcome::NotDecoded;
    prepareFrame(frame, r.visibleWidth, r.visibleHeight);
    const bool copied = copyFrame(r, r.pending, frame, failure);
    // The picture is used up even when its copy failed, so the next read moves on to the following
    // one.
    time = r.pending.time;
    r.pending = TimedSample();
    r.hasPending = false;
    return copied ? ReadOutcome::Frame : ReadOutcome::Error;
}

ReadOutcome readAsDecoded(Reader& r, Yuv& frame, int64_t& time, Failure& failure) {
    failure = Failure();
    if (!r.hasPending) {
        const ReadOutcome got = readSample(r, failure);
        if (got != ReadOutcome::Frame) return got;
    }
    if (takeUndecoded(r, time)) return ReadOutcome::NotDecoded;
    // When lending is refused, hasPending is still true, so read converts this same picture and
    // skips none.
    if (!lendFrame(r, r.pending, frame)) return read(r, frame, time, failure);
    time = r.pending.time;
    r.pending = TimedSample();
    r.hasPending = false;
    return ReadOutcome::Frame;
}

void leaveOutPictures(Reader& r, std::function<bool(int64_t time, bool unreferenced)> leaveOut) {
    if (!leaveOut) {
        r.source.leaveOut = nullptr;
        return;
    }
    Reader* reader = &r;
    // The bias is looked up at each question, which puts the source's time on the caller's time
    // line. The captured pointer needs the Reader to stay at its address.
    r.source.leaveOut = [reader, ask = std::move(leaveOut)](int64_t t, bool unreferenced) {
        return ask(t - pictureBias(*reader), unreferenced);
    };
}

bool seek(Reader& r, int64_t t, Failure& failure, const std::atomic<bool>* stop) {
    const auto stopped = [&] { return stop && stop->load(); };
    failure = Failure();
    const int64_t target = t - 5000, backOff = t - 5005000;
    int64_t n = r.bias + target;
    // A time past the end still aims inside the file; an unknown duration sets no limit.
    if (r.duration > 0) n = std::min(n, r.duration - 1);
    for (int attempt = 0; attempt < 5; attempt++) {
        r.pending = TimedSample();
        r.hasPending = false;
        r.endReached = false;
        if (!seekSource(r.source, std::max<int64_t>(n, 0), failure)) return false;
        const ReadOutcome got = readSample(r, failure);
        if (got == ReadOutcome::Error) return false;
        if (got == ReadOutcome::Frame) {
            if (r.pending.time <= target || n < 1 || attempt == 4) break;
            // For t = 100,000,000 and a first picture at 101,000,000, n drops by 6,005,000.
            n += backOff - r.pending.time;  // overshot: back off with half a second to spare
        } else {
            // Nothing was found from here to the end: step back half a second, unless already at
            // the start or on the fifth try.
            if (n < 1 || attempt == 4) break;
            n -= 5000000;
        }
    }
    // Decodes forward and leaves the first picture at or after target pending. Reaching the end
    // clears hasPending, which stops the loop and still counts as success.
    while (r.hasPending && r.pending.time < target) {
        if (stopped()) {
            failure = Failure();
            return false;
        }
        if (readSample(r, failure) == ReadOutcome::Error) return false;
    }
    return true;
}
