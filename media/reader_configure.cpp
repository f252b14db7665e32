// media/reader_configure: the choices a Reader makes when it opens a file, one step
// each: which streams, which sizes are refused, where the tracks sit on the time
// line, the colours, the sound, and the frame rate, count and bit rate. Runs on the
// thread that owns the Reader.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "base/sentences.h"
#include "media/file_access.h"
#include "media/mp4_index.h"
#include "media/reader.h"
#include "media/reader_state.h"
#include "media/track_timeline.h"

namespace {

// A four-letter code as a short name: printable letters, lower case; "unknown" if none.
std::string codeName(const std::string& code) {
    std::string name;
    for (char c : code)
        if (c > ' ' && c < 127) name += char(std::tolower(static_cast<unsigned char>(c)));
    return name.empty() ? "unknown" : name;
}

std::string tagName(uint32_t tag) {
    std::string code;
    for (int i = 0; i < 4; i++) code += char((tag >> (8 * i)) & 0xFF);
    return codeName(code);
}

void addNote(VideoInfo& info, const char* note) {
    if (!info.notes.empty()) info.notes += ' ';
    info.notes += note;
}

const Mp4Track* trackOf(const Mp4Index& index, int32_t track) {
    return track >= 0 ? &index.tracks[size_t(track)] : nullptr;
}

// "a second sound track", "3 more sound tracks"; empty for none.
std::string moreTracks(int32_t count, const char* kind) {
    if (count <= 0) return "";
    if (count == 1) return std::string("a second ") + kind + " track";
    return std::to_string(count) + " more " + kind + " tracks";
}

// Names what the copy leaves out: it carries one video and one sound track, and
// no subtitles, timecode or other timed data. A player plays the first sound
// track; more would each need their own copying or encoding, so they are named
// here rather than kept.
void noteTracksLeftOut(const Source& source, VideoInfo& info) {
    int32_t videos = 0, sounds = 0, data = 0;
    bool subtitles = false, timecode = false;
    for (int32_t i = 0; i < sourceStreamCount(source); i++) {
        const StreamType t = sourceStreamType(source, i);
        videos += t.kind == StreamKind::Video;
        sounds += t.kind == StreamKind::Sound;
        subtitles = subtitles || t.subtitles;
        timecode = timecode || t.timecode;
        data += t.data;
    }
    std::vector<std::string> parts = {moreTracks(videos - 1, "video"), moreTracks(sounds - 1, "sound"),
                                      subtitles ? "subtitles" : "", timecode ? "timecode" : "",
                                      data == 1 ? "a data track" : data > 1 ? std::to_string(data) + " data tracks" : ""};
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    if (parts.empty()) return;
    std::string list = parts[0];
    for (size_t i = 1; i < parts.size(); i++) list += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    char note[512];
    std::snprintf(note, sizeof note, kNoteTracksLeftOut, list.c_str());
    addNote(info, note);
}

// The first video and the first sound stream, and the video's codec name.
bool pickStreams(Reader& r, const Mp4Index& index, StreamType& video, StreamType& sound, VideoInfo& info,
                 Failure& failure) {
    r.videoStream = r.audioStream = -1;
    for (int32_t i = 0; i < std::min(sourceStreamCount(r.source), 64); i++) {
        const StreamType t = sourceStreamType(r.source, i);
        if (t.kind == StreamKind::Video && r.videoStream < 0) r.videoStream = i, video = t;
        if (t.kind == StreamKind::Sound && r.audioStream < 0) r.audioStream = i, sound = t;
    }
    if (r.videoStream < 0) {
        fail(failure, index.videoTrack < 0 ? kFileHasNoVideo : kVideoFormatCantBeDecoded);
        return false;
    }
    info.codec = sourceCodecName(video.codecId);
    if (info.codec != "h264" && (info.codec == "hevc" || index.hevc))
        info.codec = "hevc";
    else if (info.codec != "h264")
        info.codec = index.videoTrack >= 0 ? codeName(trackOf(index, index.videoTrack)->sampleEntryType)
                                           : tagName(video.codecTag);
    return true;
}

// Frames larger than 4096 x 2304, either way up, are refused.
bool refuseSize(int32_t width, int32_t height, Failure& failure) {
    if (std::max(width, height) <= 4096 && std::min(width, height) <= 2304) return true;
    fail(failure, kVideoTooBig);
    return false;
}

// What the video stream's own type says: size, turn, rate and bit rate.
void takeVideoType(Reader& r, const StreamType& video, VideoInfo& info) {
    r.nativeWidth = video.width;
    r.nativeHeight = video.height;
    r.rotation = (video.rotation == 90 || video.rotation == 180 || video.rotation == 270) ? video.rotation : 0;
    if (video.sarNum > 0 && video.sarDen > 0) r.sarNum = video.sarNum, r.sarDen = video.sarDen;
    if (video.rateNum > 0 && video.rateDen > 0) r.rate = {video.rateNum, video.rateDen};
    info.bitrate = video.bitrate;
}

// The index places every sample; FFmpeg's stamps are raw media times.
void placeTimeline(Reader& r, const Mp4Index& index) {
    const Mp4Track* videoTrack = trackOf(index, index.videoTrack);
    if (index.fragmented) {
        // Fragments carry their own composition offsets: aim a second early.
        if (videoTrack) r.source.seekBackTicks = videoTrack->timescale;
        return;
    }
    if (videoTrack) {
        r.videoStart = presentationTime(index, index.videoTrack, 0);
        r.source.video.timeline = trackTimeline(index, index.videoTrack);
        int64_t longest = 0;
        for (const Mp4Sample& s : videoTrack->samples) longest = std::max<int64_t>(longest, s.compositionOffset);
        r.source.seekBackTicks = longest;
    }
    if (index.soundTrack >= 0) {
        r.audioStart = presentationTime(index, index.soundTrack, 0);
        r.source.sound.timeline = trackTimeline(index, index.soundTrack);
    }
}

// The decoded pictures' colours, which every conversion and the copy keep. RGB
// pictures become BT.709 video-range YUV, the only form the 4:2:0 encoders take.
void chooseColours(Reader& r, VideoInfo& info) {
    r.colour = r.source.current.colour;
    if (!r.colour.light.mastering && !r.colour.light.contentLight)
        r.colour.light = streamLightLevels(r.source, r.videoStream);
    if (r.colour.matrix == 0) {
        r.colour.matrix = 1;
        r.colour.fullRange = false;
    }
    info.fullRange = r.colour.fullRange;
    info.tenBit = needsTenBits(r.colour);
    if (isHdr(r.colour)) addNote(info, kNoteHdr);
}

// AAC is copied, anything FFmpeg decodes becomes AAC, the rest is dropped.
void chooseSound(Reader& r, const Mp4Index& index, const StreamType& sound, bool selectSound, VideoInfo& info) {
    const Mp4Track* soundTrack = trackOf(index, index.soundTrack);
    r.audioMode = AudioMode::None;
    info.audioCodec.clear();
    if (r.audioStream >= 0) {
        info.audioCodec = sourceCodecName(sound.codecId);
        if (info.audioCodec.empty())
            info.audioCodec = soundTrack ? codeName(soundTrack->sampleEntryType) : tagName(sound.codecTag);
        if (info.audioCodec == "aac") {
            if (openSoundStream(r.source, r.audioStream, false, 0, 0)) r.audioMode = AudioMode::Copy;
        } else {
            const int32_t rate = sound.sampleRate == 44100 ? 44100 : 48000;
            const int32_t channels = sound.channels == 1 ? 1 : 2;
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
    if (r.audioMode == AudioMode::None && !info.audioCodec.empty()) addNote(info, kNoteSoundDropped);
    info.keepAudio = r.audioMode != AudioMode::None;
    r.source.sound.selected = selectSound && info.keepAudio;
}

// Rate, count, duration and bit rate: the sample tables beat the declared values.
void countFrames(Reader& r, const Mp4Index& index, VideoInfo& info) {
    const Mp4Track* videoTrack = trackOf(index, index.videoTrack);
    r.duration = sourceDuration(r.source);
    info.fps = double(r.rate.num) / r.rate.den;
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
    const double declared = double(r.rate.num) / r.rate.den;
    if (declared < 1 || declared > 240) r.rate = {int32_t(std::llround(info.fps * 1000)), 1000};
    info.duration = r.duration;
}

}  // namespace

bool configure(const std::string& path, const FileStamp& expected, bool selectSound, Reader& r, VideoInfo& info,
               Failure& failure) {
    info = VideoInfo();
    if (!videoReady) {
        fail(failure, kNoVideoInThisBuild);
        return false;
    }
    // One descriptor for the index and the demuxer: both read the file stamped here.
    const int fd = openForReading(path);
    if (fd < 0) {
        fail(failure, kIndexCantOpen, "open", errno);
        return false;
    }
    info.file = stampOf(fd);
    if (expected.known && !sameStamp(expected, info.file)) {
        close(fd);
        fail(failure, kSourceChanged);
        return false;
    }
    Mp4Index index;
    if (!readMp4IndexFrom(fd, index, failure)) {
        close(fd);
        return false;
    }
    if (!openSource(r.source, fd, failure)) return false;
    StreamType video, sound;
    if (!pickStreams(r, index, video, sound, info, failure) || !refuseSize(video.width, video.height, failure))
        return false;
    takeVideoType(r, video, info);
    placeTimeline(r, index);
    if (!openVideoDecoder(r.source, r.videoStream, failure) || !refreshFormat(r, true, failure) ||
        !refuseSize(r.visibleWidth, r.visibleHeight, failure))
        return false;
    chooseColours(r, info);
    info.width = r.visibleWidth;
    info.height = r.visibleHeight;
    info.rotation = r.rotation;  // the decoder never turns frames
    chooseSound(r, index, sound, selectSound, info);
    noteTracksLeftOut(r.source, info);
    countFrames(r, index, info);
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
        if (r.visibleWidth >= 2 && r.visibleHeight >= 2) return true;
        // Frames come as 4:2:0, two pixels a side at least.
        fail(failure, kVideoTooSmall);
        return false;
    }
    // Pictures of another size would have to be cropped or scaled, and the faces found
    // in the first size would not sit where they were found: refused in words.
    if ((w & ~1) == r.visibleWidth && (h & ~1) == r.visibleHeight) return true;
    fail(failure, kVideoChangesFormat);
    return false;
}
