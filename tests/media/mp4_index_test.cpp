/*
 * Checks readMp4Index and presentationTime in two ways: against fixture videos with known results,
 * and against small movies assembled in memory. The string builders nest from the inside out: be
 * writes numbers, box and full wrap payloads, trak turns a TrackSpec into a track, and moov and
 * movie finish the file. readBytes then puts those bytes on disk, because the reader takes a path,
 * and returns the outcome with the index. Accepted files are checked for sample offsets, times and
 * track choice, refused ones for their exact sentence and an emptied index.
 */
#include "base/sentences.h"
#include "media/mp4_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "tests/support/paths.h"

// ---- Real files ------------------------------------------------------------

struct FixtureCase {
    const char* file;
    uint32_t videoSamples;
    // Start times are in units of 100 ns, so 10000000 is one second. A negative start means the
    // edit list begins inside the media, so the first sample lies before time zero.
    int64_t videoStart;   // presentation time of the first video sample
    int64_t soundStart;   // of the first sound sample; INT64_MIN: no AAC samples built
    int profile;          // profile_idc of the first SPS, -1 for none
    bool hevc;
};

// The two edit-list variants of signing.mp4 show which tracks an edit moves. In
// signing-editlist.mp4 only the video moves, to +1 s, while the sound keeps its -213333. In
// signing-editlist-skip.mp4 both move back by half a second, which makes the sound -213333 -
// 5000000 = -5213333.
TEST(Mp4Index, FixturesGiveFrameCountsAndEditListStarts) {
    const int64_t none = INT64_MIN;
    const FixtureCase cases[] = {
        {"hamilton.mp4", 275, 8520000, 80000, 66, false},  // moov after mdat, empty edits
        {"signing.mp4", 77, 0, -213333, 100, false},       // B-frames, AAC priming
        {"signing.mov", 77, 0, -213333, 100, false},
        {"signing-editlist.mp4", 77, 10000000, -213333, 100, false},
        {"signing-editlist-skip.mp4", 77, -5000000, -5213333, 100, false},
        {"signing-vfr.mp4", 48, 0, -213333, 100, false},
        {"signing-60fps.mp4", 154, 0, -213333, 100, false},
        {"signing-fullrange.mp4", 77, 0, none, 100, false},
        {"hamilton-hevc.mp4", 275, 8340000, 0, -1, true},
        {"hamilton-mp3.mp4", 95, 8440000, none, 66, false},  // MP3 in mp4a: counted, not built
        {"10bit.mp4", 30, 0, none, 110, false},
        {"422.mp4", 30, 0, none, 122, false},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        Mp4Index index;
        Failure failure;
        ASSERT_TRUE(readMp4Index(sharedPath(std::string("testdata/videos/") + c.file), index, failure)) << failure.sentence;
        // videoTrack is -1 when no video was found, so this has to stop the test before the value
        // is cast to size_t and used as a subscript.
        ASSERT_GE(index.videoTrack, 0);
        const Mp4Track& video = index.tracks[size_t(index.videoTrack)];
        // sampleCount is what the file declares and samples is what was built from it. They agree
        // for the chosen video track but can differ elsewhere, as for a second video track.
        EXPECT_EQ(video.sampleCount, c.videoSamples);
        EXPECT_EQ(video.samples.size(), c.videoSamples);
        EXPECT_EQ(presentationTime(index, index.videoTrack, 0), c.videoStart);
        EXPECT_EQ(index.hevc, c.hevc);
        // Byte 0 of a parameter set is its NAL header, so the profile is byte 1. The HEVC fixture
        // expects -1, meaning that this list stays empty for it.
        EXPECT_EQ(video.sequenceParameterSets.empty() ? -1 : video.sequenceParameterSets[0].at(1), c.profile);
        // A file without built sound may have no sound track at all, or a track whose samples were
        // left out, as with MP3. Both are accepted here.
        if (c.soundStart == none) {
            EXPECT_TRUE(index.soundTrack < 0 || index.tracks[size_t(index.soundTrack)].samples.empty());
        } else {
            ASSERT_GE(index.soundTrack, 0);
            EXPECT_FALSE(index.tracks[size_t(index.soundTrack)].samples.empty());
            EXPECT_EQ(presentationTime(index, index.soundTrack, 0), c.soundStart);
        }
        EXPECT_FALSE(index.fragmented);
    }
}

TEST(Mp4Index, VariableRateFileGivesItsRateFromSampleDurations) {
    Mp4Index index;
    Failure failure;
    ASSERT_TRUE(readMp4Index(sharedPath("testdata/videos/signing-vfr.mp4"), index, failure));
    const Mp4Track& video = index.tracks[size_t(index.videoTrack)];
    // Summed in 64 bits because each duration is a 32-bit tick count and a long file's total could
    // exceed that.
    uint64_t durations = 0;
    for (const Mp4Sample& s : video.samples) durations += s.duration;
    // Ticks per second times samples, divided by total ticks. Four samples of 100 ticks at
    // timescale 3000 would give 3000 * 4 / 400 = 30 frames per second.
    const double fps = double(video.timescale) * double(video.samples.size()) / double(durations);
    EXPECT_NEAR(fps, 18.701, 0.001);
    // Durations really vary: dropped frames leave longer gaps.
    uint32_t shortest = UINT32_MAX, longest = 0;
    for (const Mp4Sample& s : video.samples) {
        shortest = std::min(shortest, s.duration);
        longest = std::max(longest, s.duration);
    }
    EXPECT_LT(shortest, longest);
}

TEST(Mp4Index, SampleOffsetsPointAtTheFilesSamples) {
    // Each sample of an AVC stream starts with a 4-byte NAL length that fits its sample.
    const std::string path = sharedPath("testdata/videos/signing.mp4");
    Mp4Index index;
    Failure failure;
    ASSERT_TRUE(readMp4Index(path, index, failure));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (const Mp4Sample& s : index.tracks[size_t(index.videoTrack)].samples) {
        uint8_t b[4];
        ASSERT_EQ(fseeko(f, off_t(s.offset), SEEK_SET), 0);
        ASSERT_EQ(fread(b, 1, 4, f), 4u);
        // The length is big-endian. The first byte is widened to unsigned before its shift, since
        // moving a set high bit into the sign of an int must be avoided.
        const uint32_t nal = uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        // The inequality leaves room for further NAL units after the first one. The added 4 is the
        // length field, which counts towards the sample but not towards the NAL length.
        EXPECT_LE(nal + 4, s.size);
    }
    fclose(f);
}

TEST(Mp4Index, FragmentedFileHasOnlyMoovSamples) {
    Mp4Index index;
    Failure failure;
    ASSERT_TRUE(readMp4Index(sharedPath("testdata/videos/fragmented.mp4"), index, failure));
    EXPECT_TRUE(index.fragmented);
    // The track is still found and chosen even though it has no samples, so callers must not take
    // a valid videoTrack to mean that sample 0 exists.
    ASSERT_GE(index.videoTrack, 0);
    EXPECT_TRUE(index.tracks[size_t(index.videoTrack)].samples.empty());
}

TEST(Mp4Index, DamagedFixturesAreRefusedAndLeaveTheIndexEmpty) {
    const std::pair<const char*, const char*> cases[] = {
        {"truncated.mp4", kVideoIncomplete},
        {"truncated-inmoov.mp4", kVideoIncomplete},
        {"truncated-nomoov.mp4", kVideoHasNoIndex},
        {"notavideo.mp4", kVideoHasNoIndex},
        {"zero.mp4", kVideoHasNoIndex},
        {"no-such-file.mp4", kIndexCantOpen},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        Mp4Index index;
        // The index is dirtied first, so the checks below prove that a failed read clears old
        // content. The timescale has to return to its default of 1000 and not stay at 7.
        index.tracks.emplace_back();
        index.movieTimescale = 7;
        Failure failure;
        EXPECT_FALSE(readMp4Index(sharedPath(std::string("testdata/videos/") + file), index, failure));
        EXPECT_EQ(failure.sentence, expected);
        EXPECT_TRUE(index.tracks.empty());
        EXPECT_EQ(index.movieTimescale, 1000u);
        EXPECT_EQ(index.videoTrack, -1);
    }
}

// The video track's composition offsets, as the reader's seek relies on them.
static std::vector<int32_t> videoOffsets(const Mp4Index& index) {
    std::vector<int32_t> offsets;
    // Without a video track the result is empty, the same as for a video track without samples, so
    // this also works on the index left by a refused file.
    if (index.videoTrack < 0) return offsets;
    for (const Mp4Sample& s : index.tracks[size_t(index.videoTrack)].samples) offsets.push_back(s.compositionOffset);
    return offsets;
}

TEST(Mp4Index, CompositionOffsetsOfWrittenFiles) {
    // Counts the different composition offsets in a file. One value means a constant shift, which
    // leaves decode order and display order the same. Failures are reported with EXPECT because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    auto distinct = [](const std::string& file) {
        Mp4Index index;
        Failure failure;
        EXPECT_TRUE(readMp4Index(sharedPath("testdata/videos/" + file), index, failure)) << failure.sentence;
        std::vector<int32_t> offsets = videoOffsets(index);
        // std::unique only drops equal neighbours, so the offsets have to be sorted before it can
        // count distinct values.
        std::sort(offsets.begin(), offsets.end());
        return size_t(std::unique(offsets.begin(), offsets.end()) - offsets.begin());
    };
    EXPECT_GT(distinct("signing.mp4"), 1u);     // B-frames: shown in another order than decoded
    EXPECT_EQ(distinct("hamilton.mp4"), 1u);    // shown as decoded
    EXPECT_EQ(distinct("fragmented.mp4"), 0u);  // the samples are in fragments, not in the index
    Mp4Index index;
    Failure failure;
    EXPECT_FALSE(readMp4Index(sharedPath("testdata/videos/truncated.mp4"), index, failure));
    EXPECT_TRUE(videoOffsets(index).empty());
}

// ---- Files made here, box by box ---------------------------------------------

static std::string be(uint64_t v, int bytes) {
    // Big-endian, highest byte first: be(500, 4) gives 00 00 01 F4. Bits above the requested width
    // are dropped, so -1 written in four bytes becomes FF FF FF FF.
    std::string s;
    for (int i = bytes - 1; i >= 0; i--) s += char(uint8_t(v >> (8 * i)));
    return s;
}
// The size field counts its own 8-byte header, so an empty box has size 8. The type must be
// exactly four characters without a NUL, or the payload would start at the wrong place.
static std::string box(const char* type, const std::string& payload) {
    return be(payload.size() + 8, 4) + type + payload;
}
// A box whose payload starts with one version byte and three flag bytes. Shifting the version by
// 24 leaves the flags zero: version 1 is written as 01 00 00 00.
static std::string full(const char* type, int version, const std::string& payload) {
    return box(type, be(uint64_t(version) << 24, 4) + payload);
}

// The defaults describe a video track that reads without error, so a test sets only what it is
// about. Its four 10-byte samples lie in one chunk at offsets 100 to 139, inside the mdat that
// movie() writes.
struct TrackSpec {
    std::string handler = "vide";
    std::string entry = "avc1";
    uint32_t timescale = 3000;
    // Pairs of duration and media time. The duration counts in the movie's timescale, the media
    // time in the track's own, and a media time of -1 marks an empty edit, which delays the track.
    std::vector<std::pair<int64_t, int64_t>> edits;  // none: no edts
    // Version 0 writes both edit fields in 32 bits, version 1 in 64. Values above 4294967295 need
    // version 1, or be() would cut them.
    int elstVersion = 0;
    uint32_t sampleCount = 4;
    uint32_t sampleSize = 10;   // constant size in stsz
    uint32_t delta = 100;
    std::vector<uint32_t> ctts;  // one offset per sample; empty: no ctts
    uint64_t chunkOffset = 100;
    bool co64 = false;
    // Must be a complete box with its header. sampleCount still sets the stts and stsc counts, so
    // a replacement with another count makes the tables disagree.
    std::string sizeBox;      // replaces stsz when set
    std::string extraStbl;    // appended to stbl
    bool withStsc = true;
};

static std::string trak(const TrackSpec& t) {
    std::string entry;
    // Width 64 and height 48 sit after 24 bytes of the sample entry. No decoder configuration box
    // follows, and the reader accepts such tracks. Any handler other than vide, text included,
    // takes the else branch. There the explicit length 17 keeps the NUL bytes in the literal, and
    // the separate "abc" stops its letters from being read as more hex digits of the escape before
    // it.
    if (t.handler == "vide") entry = std::string(24, '\0') + be(64, 2) + be(48, 2) + std::string(50, '\0');
    else  // an esds with the optional ES fields and a four-byte descriptor length
        entry = std::string(28, '\0') +
                full("esds", 0, std::string("\x03\x20\x00\x01\xC0\x00\x02\x03" "abc" "\x04\x80\x80\x80\x0D\x40", 17) +
                                    std::string(12, '\0'));
    std::string stbl = full("stsd", 0, be(1, 4) + box(t.entry.c_str(), entry));
    // One run covers the whole track: sampleCount samples of delta ticks each, so sample n decodes
    // at n * delta.
    stbl += full("stts", 0, be(1, 4) + be(t.sampleCount, 4) + be(t.delta, 4));
    if (!t.ctts.empty()) {
        std::string entries;
        // Each offset gets a run of length 1, even when neighbours are equal, so the entry count
        // is the same as the sample count.
        for (uint32_t o : t.ctts) entries += be(1, 4) + be(o, 4);
        stbl += full("ctts", 0, be(t.ctts.size(), 4) + entries);
    }
    // A nonzero size in stsz applies to every sample, and no table of sizes follows it.
    stbl += t.sizeBox.empty() ? full("stsz", 0, be(t.sampleSize, 4) + be(t.sampleCount, 4)) : t.sizeBox;
    // Starting at chunk 1, each chunk holds sampleCount samples. With the single chunk offset
    // written next, all samples lie back to back from chunkOffset.
    if (t.withStsc) stbl += full("stsc", 0, be(1, 4) + be(1, 4) + be(t.sampleCount, 4) + be(1, 4));
    stbl += t.co64 ? full("co64", 0, be(1, 4) + be(t.chunkOffset, 8)) : full("stco", 0, be(1, 4) + be(t.chunkOffset, 4));
    stbl += t.extraStbl;
    std::string mdia = full("mdhd", 0, std::string(8, '\0') + be(t.timescale, 4) + be(0, 4) + be(0, 4));
    mdia += full("hdlr", 0, be(0, 4) + t.handler + std::string(12, '\0'));
    mdia += box("minf", box("stbl", stbl));
    std::string edts;
    if (!t.edits.empty()) {
        std::string entries;
        for (auto [duration, time] : t.edits)
            entries += t.elstVersion == 1 ? be(uint64_t(duration), 8) + be(uint64_t(time), 8) + be(0x10000, 4)
                                          : be(uint64_t(duration), 4) + be(uint64_t(time), 4) + be(0x10000, 4);
        edts = box("edts", full("elst", t.elstVersion, be(t.edits.size(), 4) + entries));
    }
    // The tkhd body is all zeros, so the 64 by 48 that a test reads back can only come from the
    // sample entry.
    return box("trak", full("tkhd", 0, std::string(79, '\0')) + edts + box("mdia", mdia));
}

// At the default timescale of 1000, edit durations are milliseconds. A test can pass 0 to get a
// header that must be refused.
static std::string mvhd(uint32_t timescale = 1000) {
    return full("mvhd", 0, std::string(8, '\0') + be(timescale, 4) + be(0, 4) + std::string(80, '\0'));
}

// The head can be replaced to test a damaged movie header while the tracks stay intact.
static std::string moov(const std::vector<TrackSpec>& tracks, const std::string& head = mvhd()) {
    std::string body = head;
    for (const TrackSpec& t : tracks) body += trak(t);
    return box("moov", body);
}

// ftyp, then an mdat of 1000 bytes from offset 16 (the samples' home), then the rest.
static std::string movie(const std::string& rest) {
    return box("ftyp", "isom" + be(0, 4)) + box("mdat", std::string(992, '\0')) + rest;
}

// What one read produced. The index and failure are kept for both outcomes, so a test can also
// check what a refusal leaves behind.
struct Written {
    std::string path;
    Mp4Index index;
    Failure failure;
    bool ok = false;
};

// Call this only while a test runs, since the directory is named after the current test. The
// serial number keeps several reads within one test apart.
static Written readBytes(const std::string& bytes) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    static int serial = 0;
    Written w;
    w.path = freshTempDir(std::string("mp4_index_") + info->name() + "_" + std::to_string(serial++)) + "/f.mp4";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before readMp4Index opens it.
    std::ofstream(w.path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    w.ok = readMp4Index(w.path, w.index, w.failure);
    return w;
}

TEST(Mp4Index, MadeFileLayouts) {
    // moov after mdat, a MOV-like wide first box, moov as a size-0 last box.
    const std::string body = moov({TrackSpec{}});
    // In the third layout the moov header is rewritten with size 0, which means the box reaches to
    // the end of the file. substr(8) removes the old size and type so that only the children
    // follow. It must therefore be the last box.
    const std::string layouts[] = {
        movie(body),
        box("wide", "") + box("mdat", std::string(1000, '\0')) + body,
        movie(be(0, 4) + "moov" + body.substr(8)),
    };
    for (const std::string& bytes : layouts) {
        Written w = readBytes(bytes);
        ASSERT_TRUE(w.ok) << w.failure.sentence;
        ASSERT_EQ(w.index.videoTrack, 0);
        const Mp4Track& t = w.index.tracks[0];
        EXPECT_EQ(t.width, 64);
        EXPECT_EQ(t.height, 48);
        ASSERT_EQ(t.samples.size(), 4u);
        EXPECT_EQ(t.samples[3].decodeTime, 300);
        EXPECT_EQ(t.samples[3].duration, 100u);
        // Three samples of 10 bytes precede this one in the chunk at 100: 100 + 3 * 10 = 130.
        EXPECT_EQ(t.samples[3].offset, 130u);
    }
}

TEST(Mp4Index, EditListStarts) {
    // One empty edit of 1 s, then a real edit at media time 0.
    TrackSpec delayed;
    delayed.edits = {{1000, -1}, {2000, 0}};
    // Audio priming: the real edit starts 1024 samples into 48 kHz media.
    TrackSpec primed;
    primed.handler = "soun";
    primed.entry = "mp4a";
    primed.timescale = 48000;
    primed.edits = {{2000, 1024}};
    TrackSpec wide = delayed;  // 64-bit entries
    wide.elstVersion = 1;
    for (const TrackSpec& t : {delayed, primed, wide}) {
        Written w = readBytes(movie(moov({t})));
        ASSERT_TRUE(w.ok) << w.failure.sentence;
        // The delayed tracks start after an empty edit of 1000 ticks at movie timescale 1000,
        // which is one second or 10000000 units. The 32-bit and 64-bit edit lists must give the
        // same result.
        const int64_t expected = t.handler == "soun" ? -213333 : 10000000;  // -1024e7/48000 = -213333.3
        EXPECT_EQ(w.index.tracks[0].samples.size(), 4u);
        EXPECT_EQ(presentationTime(w.index, 0, 0), expected);
    }
}

TEST(Mp4Index, PresentationTimeRoundsHalvesUpWithoutOverflow) {
    Mp4Index index;
    index.movieTimescale = 1000;
    Mp4Track t;
    t.timescale = 20000000;  // 1 tick = half a 100 ns unit
    t.samples.resize(3);
    t.samples[0].decodeTime = 1;
    t.samples[1].decodeTime = -1;
    t.samples[2].decodeTime = 3;
    index.tracks.push_back(t);
    EXPECT_EQ(presentationTime(index, 0, 0), 1);   // 0.5 up to 1
    EXPECT_EQ(presentationTime(index, 0, 1), 0);   // -0.5 up to 0
    EXPECT_EQ(presentationTime(index, 0, 2), 2);   // 1.5 up to 2
    EXPECT_EQ(presentationTime(index, 0, 99), 0);  // past the last sample: time 0
    EXPECT_EQ(presentationTime(index, 1, 0), 0);   // no such track
    // Media time 4e16 at the largest timescale: the product needs more than 64 bits.
    index.tracks[0].timescale = UINT32_MAX;
    index.tracks[0].mediaTime = 40000000000000000;
    index.tracks[0].emptyLead = 1;
    // Sample 3 doesn't exist, so its own time counts as 0 and only the edits contribute. 4e16
    // ticks times 10000000 is 4e23, far above the 64-bit limit of about 9.2e18. The empty lead of
    // 1 tick at movie timescale 1000 adds 1 ms, or 10000 units.
    EXPECT_EQ(presentationTime(index, 0, 3), -93132257483232 + 10000);
    // A zero timescale gives 0 instead of a division by zero. The empty lead set above is dropped
    // as well, otherwise the result would be 10000.
    index.tracks[0].timescale = 0;
    EXPECT_EQ(presentationTime(index, 0, 0), 0);
}

TEST(Mp4Index, SampleTableVariants) {
    // stz2 with 4-bit sizes: two a byte, high nibble first.
    TrackSpec nibbles;
    nibbles.sampleCount = 3;
    // Three reserved bytes, then the field width 4 and the count 3. The bytes 5A 30 hold the sizes
    // 5, 10 and 3, and the last nibble only fills up the byte.
    nibbles.sizeBox = full("stz2", 0, std::string(3, '\0') + char(4) + be(3, 4) + "\x5A\x30");
    {
        Written w = readBytes(movie(moov({nibbles})));
        ASSERT_TRUE(w.ok) << w.failure.sentence;
        const std::vector<Mp4Sample>& s = w.index.tracks[0].samples;
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(std::make_tuple(s[0].size, s[1].size, s[2].size), std::make_tuple(5u, 10u, 3u));
        // With unequal sizes each offset is the sum of those before it: 100, 100 + 5, 105 + 10.
        EXPECT_EQ(std::make_tuple(s[0].offset, s[1].offset, s[2].offset), std::make_tuple(100u, 105u, 115u));
    }
    // co64 when there is no stco; composition offsets from ctts.
    TrackSpec wide;
    wide.co64 = true;
    wide.chunkOffset = 200;
    // The last offset is stored as FF FF FF 9C. The ctts written here has version 0, and the test
    // requires the reader to take the value as signed all the same.
    wide.ctts = {200, 0, 100, uint32_t(-100)};
    {
        Written w = readBytes(movie(moov({wide})));
        ASSERT_TRUE(w.ok) << w.failure.sentence;
        const std::vector<Mp4Sample>& s = w.index.tracks[0].samples;
        ASSERT_EQ(s.size(), 4u);
        EXPECT_EQ(s[0].offset, 200u);
        EXPECT_EQ(s[3].compositionOffset, -100);
        EXPECT_EQ(presentationTime(w.index, 0, 3), 666667);  // (300 - 100) / 3000 s
    }
}

TEST(Mp4Index, OnlyTheFirstVideoTrackIsUsed) {
    TrackSpec second;
    second.sampleCount = 7;
    TrackSpec text;
    text.handler = "text";
    text.entry = "tx3g";
    text.timescale = 0;  // a broken timescale off the chosen tracks loses nothing
    text.edits = {{1000, 5}};
    // Indices count every trak in file order, so the text track takes 0 and the first video is 1.
    // The second video track keeps its declared count of 7 but gets no samples, and the text
    // track's edit is not kept.
    Written w = readBytes(movie(moov({text, TrackSpec{}, second})));
    ASSERT_TRUE(w.ok) << w.failure.sentence;
    EXPECT_EQ(w.index.videoTrack, 1);
    EXPECT_EQ(w.index.soundTrack, -1);
    EXPECT_EQ(w.index.tracks[1].samples.size(), 4u);
    EXPECT_EQ(w.index.tracks[2].sampleCount, 7u);
    EXPECT_TRUE(w.index.tracks[2].samples.empty());
    EXPECT_TRUE(w.index.tracks[0].edits.empty());
}

TEST(Mp4Index, MadeFilesAreRefusedWithTheirSentence) {
    const std::string broken = kIndexBroken;
    const std::string badTable = kSampleTableBroken;
    const std::string incomplete = kVideoIncomplete;
    // Applies one change to a fresh default track, so that the change alone explains why the file
    // is refused.
    auto with = [](auto change) {
        TrackSpec t;
        change(t);
        return movie(moov({t}));
    };
    // Limits are crossed by the smallest step: 10000000001 ms of edit is just above 10^7 s, and so
    // is media time 30000000001 at timescale 3000. Order matters where two faults meet. Samples of
    // 0x4000001 bytes would also run past the end of the file, yet the expected sentence is the
    // one for a bad table, so the size limit has to be checked first.
    const std::pair<std::string, std::string> cases[] = {
        {movie(moov({TrackSpec{}}, mvhd(0))), broken},
        {movie(moov({TrackSpec{}}, full("mvhd", 0, std::string(10, '\0')))), broken},
        {movie(box("moov", mvhd() + be(500, 4) + "trak")), broken},  // child larger than moov
        {movie(box("moov", mvhd() + box("trak", full("tkhd", 0, std::string(40, '\0'))))), broken},
        {with([](TrackSpec& t) { t.timescale = 0; }), broken},
        {with([](TrackSpec& t) { t.edits = {{10000000001, 0}}; t.elstVersion = 1; }), broken},  // edit above 10^7 s
        {with([](TrackSpec& t) { t.edits = {{1000, 30000000001}}; t.elstVersion = 1; }), broken},  // media time too
        {with([](TrackSpec& t) { t.edits = {{-1, 0}}; t.elstVersion = 1; }), broken},
        {with([](TrackSpec& t) { t.sampleCount = 8000001; t.sampleSize = 0; t.sizeBox = full("stsz", 0, be(1, 4) + be(8000001, 4)); }),
         kVideoTooLong},
        {with([](TrackSpec& t) { t.sampleSize = 0x4000001; }), badTable},
        {with([](TrackSpec& t) { t.sizeBox = full("stsz", 0, be(0, 4) + be(4, 4) + be(10, 4)); }), badTable},
        {with([](TrackSpec& t) { t.sizeBox = full("stz2", 0, std::string(3, '\0') + char(5) + be(4, 4) + "abcd"); }), badTable},
        {with([](TrackSpec& t) { t.withStsc = false; }), badTable},
        {with([](TrackSpec& t) { t.timescale = 1; t.delta = 3000000; }), badTable},  // 4 x 3e6 s is above 10^7 s
        {with([](TrackSpec& t) { t.sizeBox = full("stsz", 0, be(10, 4) + be(5, 4)); }), badTable},  // 5 counted, 4 placed
        {with([](TrackSpec& t) { t.sampleSize = 1000; }), incomplete},  // 4 x 1000 from 100 runs past the end
        {with([](TrackSpec& t) { t.chunkOffset = 1ull << 40; t.co64 = true; }), incomplete},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        // The trace shows the row's zero-based position in the table above, the only way to tell
        // which case failed.
        SCOPED_TRACE(i);
        Written w = readBytes(cases[i].first);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.failure.sentence, cases[i].second);
        EXPECT_TRUE(w.index.tracks.empty());
    }
}

TEST(Mp4Index, OversizedIndexIsRefusedBeforeReading) {
    // A sparse file: a moov header announcing more than 256 MiB, and the file really that long.
    const std::string path = freshTempDir("mp4_index_oversized") + "/big.mp4";
    // Less its 8-byte header, the box holds 0x10000001 bytes, one more than 256 MiB. The total
    // still fits the 32-bit size field.
    const uint64_t moovSize = 0x10000000ull + 9;
    const std::string header = be(moovSize, 4) + "moov";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(header.data(), 1, header.size(), f);
    fclose(f);
    // Extends the file to the announced length without writing data. Were it shorter, the box
    // would run past the end and the read could fail for that reason instead of its size.
    ASSERT_EQ(truncate(path.c_str(), off_t(moovSize)), 0);
    Mp4Index index;
    Failure failure;
    EXPECT_FALSE(readMp4Index(path, index, failure));
    EXPECT_EQ(failure.sentence, kIndexTooLarge);
    unlink(path.c_str());
}

TEST(Mp4Index, CompositionOffsetsOfMadeFiles) {
    TrackSpec reordered;
    reordered.ctts = {200, 0, 100, 100};
    TrackSpec constant;
    constant.ctts = {100, 100, 100, 100};
    TrackSpec empty;
    // No samples at all is valid: the file is read without error and simply has nothing to seek
    // in.
    empty.sampleCount = 0;
    TrackSpec sound;
    // The sample entry type stays avc1 here. The handler decides what kind of track it is, so no
    // video track is found.
    sound.handler = "soun";
    const std::pair<TrackSpec, std::vector<int32_t>> cases[] = {
        {reordered, {200, 0, 100, 100}},
        {constant, {100, 100, 100, 100}},
        {empty, {}},
        {sound, {}},  // no video track
    };
    for (const auto& [track, expected] : cases) {
        Written w = readBytes(movie(moov({track})));
        ASSERT_TRUE(w.ok) << w.failure.sentence;
        EXPECT_EQ(videoOffsets(w.index), expected);
    }
}
