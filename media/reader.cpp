// media/reader: the choices a Reader makes around its Source: which streams, which
// files are refused, the frame's size, rate and time bias, the sound mode, and
// seeking to the first frame at or after a time. Runs on the thread that owns the
// Reader.
#include "media/reader.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/sentences.h"
#include "media/mp4_index.h"

std::atomic<bool> videoReady{true};

// FFmpeg's colour codes for the HDR transfers (SMPTE ST 2084, HLG) and BT.2020 primaries.
static const int32_t kTransferPq = 16, kTransferHlg = 18, kPrimariesBt2020 = 9, kUnspecified = 2;

Reader::~Reader() {
    releaseSample(pending);
    closeSource(source);
}

// A four-letter code as a short name: printable letters, lower case; "unknown" if none.
static std::string codeName(const std::string& code) {
    std::string name;
    for (char c : code)
        if (c > ' ' && c < 127) name += char(std::tolower(static_cast<unsigned char>(c)));
    return name.empty() ? "unknown" : name;
}

static std::string tagName(uint32_t tag) {
    std::string code;
    for (int i = 0; i < 4; i++) code += char((tag >> (8 * i)) & 0xFF);
    return codeName(code);
}

static bool tooLarge(int32_t w, int32_t h) {
    return std::max(w, h) > 4096 || std::min(w, h) > 2304;
}

static void addNote(VideoInfo& info, const char* note) {
    if (!info.notes.empty()) info.notes += ' ';
    info.notes += note;
}

static TrackTimeline timelineOf(const Mp4Index& index, int32_t track) {
    const Mp4Track& t = index.tracks[track];
    return {t.timescale, index.movieTimescale, t.mediaTime, t.emptyLead};
}

bool configure(const std::string& path, bool hardwareAllowed, bool selectSound, Reader& r, VideoInfo& info,
               Failure& failure) {
    (void)hardwareAllowed;  // FFmpeg decodes on the processor either way
    info = VideoInfo();
    if (!videoReady) {
        fail(failure, kNoVideoInThisBuild);
        return false;
    }
    Mp4Index index;
    if (!readMp4Index(path, index, failure)) return false;
    if (!openSource(r.source, path)) {
        fail(failure, kVideoCantBeOpened, r.source.failedCall, r.source.failedCode);
        return false;
    }

    StreamType video, sound;
    r.videoStream = r.audioStream = -1;
    for (int32_t i = 0; i < std::min(sourceStreamCount(r.source), 64); i++) {
        StreamType t = sourceStreamType(r.source, i);
        if (t.kind == StreamKind::Video && r.videoStream < 0) r.videoStream = i, video = t;
        if (t.kind == StreamKind::Sound && r.audioStream < 0) r.audioStream = i, sound = t;
    }
    if (r.videoStream < 0) {
        fail(failure, index.videoTrack < 0 ? kFileHasNoVideo : kVideoFormatCantBeDecoded);
        return false;
    }
    const Mp4Track* videoTrack = index.videoTrack >= 0 ? &index.tracks[index.videoTrack] : nullptr;
    const Mp4Track* soundTrack = index.soundTrack >= 0 ? &index.tracks[index.soundTrack] : nullptr;

    info.codec = sourceCodecName(video.codecId);
    if (info.codec != "h264" && (info.codec == "hevc" || index.hevc))
        info.codec = "hevc";
    else if (info.codec != "h264")
        info.codec = videoTrack ? codeName(videoTrack->sampleEntryType) : tagName(video.codecTag);

    r.nativeWidth = video.width;
    r.nativeHeight = video.height;
    if (tooLarge(video.width, video.height)) {
        fail(failure, kVideoTooBig);
        return false;
    }
    r.rotation = (video.rotation == 90 || video.rotation == 180 || video.rotation == 270) ? video.rotation : 0;
    if (video.rateNum > 0 && video.rateDen > 0) r.rateNum = video.rateNum, r.rateDen = video.rateDen;
    info.bitrate = video.bitrate;

    // The index places every sample; FFmpeg's stamps are raw media times.
    if (!index.fragmented) {
        if (videoTrack) {
            r.videoStart = presentationTime(index, index.videoTrack, 0);
            r.source.video.timeline = timelineOf(index, index.videoTrack);
            int64_t longest = 0;
            for (const Mp4Sample& s : videoTrack->samples) longest = std::max<int64_t>(longest, s.compositionOffset);
            r.source.seekBackTicks = longest;
        }
        if (soundTrack) {
            r.audioStart = presentationTime(index, index.soundTrack, 0);
            r.source.sound.timeline = timelineOf(index, index.soundTrack);
        }
    } else if (videoTrack) {
        // Fragments carry their own composition offsets: aim a second early.
        r.source.seekBackTicks = videoTrack->timescale;
    }

    if (!openVideoDecoder(r.source, r.videoStream)) {
        fail(failure, kVideoFormatCantBeDecoded, r.source.failedCall, r.source.failedCode);
        return false;
    }
    if (!refreshFormat(r, true, failure)) return false;
    if (tooLarge(r.visibleWidth, r.visibleHeight)) {
        fail(failure, kVideoTooBig);
        return false;
    }
    const PictureFormat& format = r.source.current;
    r.fullRange = format.fullRange;
    info.fullRange = r.fullRange;
    if (format.transfer == kTransferPq || format.transfer == kTransferHlg || format.primaries == kPrimariesBt2020) {
        addNote(info, kNoteHdr);
        r.matrix = r.primaries = r.transfer = kUnspecified;
    } else {
        r.matrix = format.matrix;
        r.primaries = format.primaries;
        r.transfer = format.transfer;
    }
    info.width = r.visibleWidth;
    info.height = r.visibleHeight;
    info.rotation = r.rotation;  // the decoder never turns frames

    // Sound: AAC is copied, anything FFmpeg decodes becomes AAC, the rest is dropped.
    r.audioMode = AudioMode::None;
    info.audioCodec.clear();
    if (r.audioStream >= 0) {
        info.audioCodec = sourceCodecName(sound.codecId);
        if (info.audioCodec.empty())
            info.audioCodec = soundTrack ? codeName(soundTrack->sampleEntryType) : tagName(sound.codecTag);
        if (info.audioCodec == "aac") {
            if (openSoundStream(r.source, r.audioStream, false, 0, 0)) r.audioMode = AudioMode::Copy;
        } else {
            int32_t rate = sound.sampleRate == 44100 ? 44100 : 48000;
            int32_t channels = sound.channels == 1 ? 1 : 2;
            if (openSoundStream(r.source, r.audioStream, true, rate, channels)) {
                r.audioMode = AudioMode::ToAac;
                r.pcmRate = rate;
                r.pcmChannels = channels;
            }
        }
    } else if (soundTrack) {
        info.audioCodec = codeName(soundTrack->sampleEntryType);
    }
    if (r.audioMode == AudioMode::ToAac) addNote(info, kNoteSoundToAac);
    if (r.audioMode == AudioMode::None && !info.audioCodec.empty())
        addNote(info, kNoteSoundDropped);
    info.keepAudio = r.audioMode != AudioMode::None;
    r.source.sound.selected = selectSound && info.keepAudio;

    // Rate, count and bit rate: the sample tables beat the declared values.
    r.duration = sourceDuration(r.source);
    info.fps = double(r.rateNum) / r.rateDen;
    info.frameCount = 0;
    if (videoTrack && !index.fragmented) {
        int64_t count = 0, durations = 0, bytes = 0;
        for (size_t i = 0; i < videoTrack->samples.size(); i++) {
            const Mp4Sample& s = videoTrack->samples[i];
            bytes += s.size;
            if (presentationTime(index, index.videoTrack, int64_t(i)) >= -10000) count++, durations += s.duration;
        }
        info.frameCount = count;
        if (count >= 2 && durations > 0) info.fps = double(videoTrack->timescale) * double(count) / double(durations);
        if (r.duration <= 0 && index.movieTimescale != 0)
            r.duration = int64_t(__int128(index.movieDuration) * 10000000 / index.movieTimescale);
        if (info.bitrate == 0 && r.duration > 0) info.bitrate = int64_t(__int128(bytes) * 8 * 10000000 / r.duration);
    }
    if (!(info.fps >= 1 && info.fps <= 1000)) info.fps = 30;
    if (info.frameCount == 0) info.frameCount = std::llround(double(r.duration) / 1e7 * info.fps);
    double declared = double(r.rateNum) / r.rateDen;
    if (declared < 1 || declared > 240) r.rateNum = int32_t(std::llround(info.fps * 1000)), r.rateDen = 1000;
    info.duration = r.duration;
    return true;
}

bool refreshFormat(Reader& r, bool firstTime, Failure& failure) {
    // Before any picture decodes, the stream's declared size stands in.
    const PictureFormat& f = r.source.current;
    const int32_t w = f.pixelFormat >= 0 ? f.width : r.nativeWidth;
    const int32_t h = f.pixelFormat >= 0 ? f.height : r.nativeHeight;
    if (firstTime) {
        r.visibleWidth = w & ~1;
        r.visibleHeight = h & ~1;
        if (r.visibleWidth < 2 || r.visibleHeight < 2) {
            fail(failure, kVideoCantBeDecoded);
            return false;
        }
        return true;
    }
    if (w < r.visibleWidth || h < r.visibleHeight) {
        fail(failure, kVideoChangesFormat);
        return false;
    }
    return true;
}

int32_t readSample(Reader& r, Failure& failure) {
    releaseSample(r.pending);
    r.hasPending = false;
    for (;;) {
        if (r.endReached) return 0;
        SourceSample s;
        uint32_t flags = readSourceSample(r.source, s);
        if (flags & SampleError) {
            releaseSample(s);
            fail(failure, kVideoDamaged, r.source.failedCall, r.source.failedCode);
            return -1;
        }
        if ((flags & SampleFormatChanged) && !refreshFormat(r, false, failure)) {
            releaseSample(s);
            return -1;
        }
        if (s.stream == StreamKind::Video && (flags & SampleEnd)) r.endReached = true;
        if (s.stream != StreamKind::Video || !s.frame) {
            releaseSample(s);
            continue;
        }
        if (!placePicture(r, s, r.pendingTime)) {
            releaseSample(s);
            continue;
        }
        r.pending = s;
        r.hasPending = true;
        return 1;
    }
}

bool placePicture(Reader& r, const SourceSample& picture, int64_t& time) {
    if (!r.biasKnown) {
        r.bias = r.videoStart == kNoStart ? 0 : r.source.firstVideoTime - r.videoStart;
        r.biasKnown = true;
    }
    const int64_t t = picture.time - r.bias;
    time = std::max<int64_t>(t, 0);
    return t >= -10000;
}

int64_t soundTime(Reader& r, const SourceSample& sound) {
    if (!r.soundBiasKnown) {
        r.soundBias = r.audioStart == kNoStart ? 0 : r.source.firstSoundTime - r.audioStart;
        r.soundBiasKnown = true;
    }
    return sound.time - r.soundBias;
}

bool copyFrame(Reader& r, const AVFrame* sample, uint8_t* y, uint8_t* uv, Failure& failure) {
    if (copyPicture(r.source, sample, r.visibleWidth, r.visibleHeight, y, uv)) return true;
    fail(failure, kFrameCouldntBeDecoded, r.source.failedCall, r.source.failedCode);
    return false;
}

// Frames are swapped in and out of the scan's jobs: reuse a buffer that already fits.
static void prepareFrame(Yuv& frame, int32_t w, int32_t h) {
    const size_t bytes = size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
    if (frame.width == w && frame.height == h && !frame.planar && frame.storage.size() == bytes &&
        frame.planes[0].data == frame.storage.data() && frame.planes[0].stride == w)
        return;
    allocateYuv(frame, w, h, false);
}

int32_t read(Reader& r, Yuv& frame, int64_t& time, Failure& failure) {
    failure = Failure();
    if (!r.hasPending) {
        int32_t got = readSample(r, failure);
        if (got <= 0) return got;
    }
    prepareFrame(frame, r.visibleWidth, r.visibleHeight);
    frame.fullRange = r.fullRange ? 1 : 0;
    bool copied = copyFrame(r, r.pending.frame, frame.planes[0].data, frame.planes[1].data, failure);
    time = r.pendingTime;
    releaseSample(r.pending);
    r.hasPending = false;
    return copied ? 1 : -1;
}

bool seek(Reader& r, int64_t t, Failure& failure) {
    failure = Failure();
    const int64_t target = t - 5000, backOff = t - 5005000;
    int64_t n = r.bias + target;
    if (r.duration > 0) n = std::min(n, r.duration - 1);
    for (int attempt = 0; attempt < 5; attempt++) {
        releaseSample(r.pending);
        r.hasPending = false;
        r.endReached = false;
        if (!seekSource(r.source, std::max<int64_t>(n, 0))) {
            fail(failure, kVideoCantBeSearched, r.source.failedCall, r.source.failedCode);
            return false;
        }
        int32_t got = readSample(r, failure);
        if (got < 0) return false;
        if (got == 1) {
            if (r.pendingTime <= target || n < 1 || attempt == 4) break;
            n += backOff - r.pendingTime;  // overshot: back off with half a second to spare
        } else {
            if (n < 1 || attempt == 4) break;
            n -= 5000000;
        }
    }
    while (r.hasPending && r.pendingTime < target)
        if (readSample(r, failure) < 0) return false;
    return true;
}

Reader* openVideo(const std::string& path, VideoInfo& info, Failure& failure) {
    failure = Failure();
    auto reader = std::make_unique<Reader>();
    if (configure(path, true, false, *reader, info, failure) && readSample(*reader, failure) == 1)
        return reader.release();
    // A first frame that does not decode: the video can't be decoded, whatever call failed.
    if (failure.sentence.empty() || failure.sentence == kVideoDamaged) failure.sentence = kVideoCantBeDecoded;
    return nullptr;
}

void closeVideo(Reader* reader) {
    delete reader;
}
