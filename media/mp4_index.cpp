// media/mp4_index: a bounds-checked walk over the boxes of moov with limits on every
// size it trusts, then the sample tables expanded for the tracks that need them.
#include "media/mp4_index.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/sentences.h"
#include "media/file_access.h"
#include "media/track_timeline.h"

// Checked in readIndex before the buffer for moov is allocated, so a header that claims a huge
// size can't force a huge allocation.
static const uint64_t kMaxMoovPayload = 0x10000000;  // 256 MiB
// One budget covers both tracks whose samples are expanded. Mp4Sample holds 28 bytes of fields,
// padded to 32 by its 8-byte members, so the full budget comes to 256 million bytes.
static const uint32_t kSampleBudget = 8000000;       // 32 bytes a sample bounds memory
static const uint32_t kMaxSampleSize = 0x4000000;    // 64 MiB
// Gets multiplied by a 32-bit timescale. The largest product is about 4.3e16, which fits in
// int64_t, so the duration checks can't overflow.
static const int64_t kMaxSeconds = 10000000;         // longest track, longest edit

// Being constexpr lets the result serve as a case label. The array of 5 is four characters and the
// terminating zero, so a literal of another length doesn't compile. Each character passes through
// uint8_t first, or a negative char would spread its sign into the higher bytes. "moov" gives
// 0x6D6F6F76.
static constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

static std::string fourccText(uint32_t type) {
    return std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

// A bounds-checked big-endian cursor over a payload. Reading past the end clears ok
// and yields zeros, so a parser checks ok once after a group of fields.
struct Cursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Stays at or below size, because take alone moves it after a check. That is why size - pos
    // can't wrap below zero.
    size_t pos = 0;
    // Once cleared it stays cleared, so a later read can't succeed by chance and hide an earlier
    // failure.
    bool ok = true;
};

static bool take(Cursor& c, size_t n) {
    // Compares n with what is left instead of computing pos + n, which could wrap for a huge n.
    if (!c.ok || n > c.size - c.pos) {
        c.ok = false;
        return false;
    }
    c.pos += n;
    return true;
}

static uint64_t readBig(Cursor& c, size_t n) {
    if (!take(c, n)) return 0;
    uint64_t v = 0;
    // take has already moved pos past the field, so the loop goes over the n bytes just behind it.
    // Bytes 00 00 01 02 give 258.
    for (size_t i = c.pos - n; i < c.pos; i++) v = v << 8 | c.data[i];
    return v;
}

static uint8_t u8(Cursor& c) { return uint8_t(readBig(c, 1)); }
static uint16_t u16(Cursor& c) { return uint16_t(readBig(c, 2)); }
static uint32_t u32(Cursor& c) { return uint32_t(readBig(c, 4)); }
static uint64_t u64(Cursor& c) { return readBig(c, 8); }
// Gives 0 after a failed read, so a nonzero entry count compared with it is refused as well.
static size_t remaining(const Cursor& c) { return c.ok ? c.size - c.pos : 0; }

// A payload remembered from the sample table box; present even when empty.
struct Payload {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool present = false;
};

// An absent table starts with ok cleared, so reads from it yield zeros and its null data pointer
// isn't followed.
static Cursor cursorOf(const Payload& p) { return Cursor{p.data, p.size, 0, p.present}; }

struct IndexBox {
    uint32_t type = 0;
    Payload payload;
};

// Reads the box at pos inside a parent of size bytes. Returns false at the end of the
// parent; failed is set when a header is smaller than itself or larger than what remains.
static bool nextBox(const uint8_t* parent, size_t size, size_t& pos, IndexBox& box, bool& failed) {
    // Up to 7 stray bytes at the end count as the end of the parent, not as damage. The caller
    // must pass a pos no greater than size, or the subtraction wraps.
    if (size - pos < 8) return false;
    Cursor c{parent + pos, size - pos};
    uint64_t boxSize = u32(c);
    box.type = u32(c);
    size_t header = 8;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, making the header
    // 16 bytes long. A size of 0 means that the box runs to the end of its parent.
    if (boxSize == 1) {
        boxSize = u64(c);
        header = 16;
        if (!c.ok) {
            failed = true;
            return false;
        }
    } else if (boxSize == 0) {
        boxSize = size - pos;
    }
    // The lower bound keeps the payload subtraction from wrapping and makes every accepted box
    // move pos by at least 8, so a walk must end. The upper bound keeps the payload inside the
    // parent.
    if (boxSize < header || boxSize > size - pos) {
        failed = true;
        return false;
    }
    box.payload = Payload{parent + pos + header, size_t(boxSize) - header, true};
    pos += size_t(boxSize);
    return true;
}

// What one track remembers of its sample table until the whole moov has been walked.
struct TrackTables {
    // These point into the moov buffer owned by readIndex and copy nothing, so they may be used
    // only while parseMoov runs.
    Payload stsd, stts, ctts, stss, stsz, stz2, stsc, stco, co64;
    bool hasHandler = false;
};

static bool parseMvhd(const Payload& p, Mp4Index& index) {
    Cursor c = cursorOf(p);
    const uint8_t version = u8(c);
    // Skips the flags and the two creation and modification times, which are 8 bytes each in
    // version 1 and 4 in version 0. The timescale is then at byte 20 or 12.
    take(c, version == 1 ? 3 + 16 : 3 + 8);
    index.movieTimescale = u32(c);
    index.movieDuration = version == 1 ? u64(c) : u32(c);
    // A zero timescale is refused here. When moov has no mvhd at all, the default of 1000 from
    // Mp4Index stays in force.
    return c.ok && index.movieTimescale != 0;
}

// Checks the length and keeps nothing: version 0 needs at least 76 bytes and version 1 at least
// 88, which reaches the end of the matrix.
static bool parseTkhd(const Payload& p) {
    Cursor c = cursorOf(p);
    const uint8_t version = u8(c);
    take(c, (version == 1 ? 51 : 39) + 9 * 4);
    return c.ok;
}

static bool parseElst(const Payload& p, Mp4Track& track) {
    Cursor c = cursorOf(p);
    const uint8_t version = u8(c);
    take(c, 3);
    const uint32_t count = u32(c);
    const size_t entrySize = version == 1 ? 20 : 12;
    // Dividing what is left avoids the overflow that count * entrySize could meet, and it happens
    // before the vector is sized. With 30 bytes left in version 0, 30 / 12 allows 2 entries.
    if (!c.ok || count > remaining(c) / entrySize) return false;
    track.edits.assign(count, Mp4Edit{});
    for (Mp4Edit& e : track.edits) {
        if (version == 1) {
            // A 64-bit value with its top bit set turns negative here; settleEdits then refuses it
            // as a duration.
            e.segmentDuration = int64_t(u64(c));
            e.mediaTime = int64_t(u64(c));
        } else {
            e.segmentDuration = u32(c);
            // The cast to int32_t has to come before the widening: 0xFFFFFFFF must become -1, the
            // mark of an empty edit, and not 4294967295.
            e.mediaTime = int32_t(u32(c));
        }
        take(c, 4);  // rate
    }
    return c.ok;
}

static bool parseMdhd(const Payload& p, Mp4Track& track) {
    Cursor c = cursorOf(p);
    const uint8_t version = u8(c);
    take(c, version == 1 ? 19 : 11);
    track.timescale = u32(c);
    // Steps over the duration, which must be present though its value isn't kept. A zero timescale
    // passes here, because parseMoov refuses it only for the chosen tracks.
    take(c, version == 1 ? 8 : 4);
    return c.ok;
}

static void rememberTable(const IndexBox& box, TrackTables& t) {
    Payload* slot = nullptr;
    switch (box.type) {
        case fourcc("stsd"): slot = &t.stsd; break;
        case fourcc("stts"): slot = &t.stts; break;
        case fourcc("ctts"): slot = &t.ctts; break;
        case fourcc("stss"): slot = &t.stss; break;
        case fourcc("stsz"): slot = &t.stsz; break;
        case fourcc("stz2"): slot = &t.stz2; break;
        case fourcc("stsc"): slot = &t.stsc; break;
        case fourcc("stco"): slot = &t.stco; break;
        case fourcc("co64"): slot = &t.co64; break;
        default: return;
    }
    // The first box of a type wins, and a later duplicate is ignored.
    if (!slot->present) *slot = box.payload;
}

// Walks a container inside moov; visit returns false on a malformed child.
template <class Visit>
static bool walk(const Payload& p, Visit visit) {
    size_t pos = 0;
    bool failed = false;
    IndexBox box;
    while (nextBox(p.data, p.size, pos, box, failed))
        if (!visit(box)) return false;
    // nextBox returns false both at the end and on damage, so failed tells the two apart.
    return !failed;
}

static bool parseTrak(const Payload& p, Mp4Track& track, TrackTables& tables) {
    // Each nested walk returns its result to the one around it, so damage at any depth reached
    // here ends the whole trak and makes parseMoov refuse the index. Boxes of other types are
    // stepped over without a look inside.
    return walk(p, [&](const IndexBox& box) {
        switch (box.type) {
            case fourcc("tkhd"): return parseTkhd(box.payload);
            case fourcc("edts"):
                return walk(box.payload, [&](const IndexBox& e) {
                    return e.type != fourcc("elst") || parseElst(e.payload, track);
                });
            case fourcc("mdia"):
                return walk(box.payload, [&](const IndexBox& m) {
                    if (m.type == fourcc("mdhd")) return parseMdhd(m.payload, track);
                    // Takes the first handler that can be read. A box too short for one isn't an
                    // error and leaves the field open for a later hdlr.
                    if (m.type == fourcc("hdlr") && !tables.hasHandler) {
                        Cursor c = cursorOf(m.payload);
                        take(c, 8);
                        const uint32_t handler = u32(c);
                        if (c.ok) {
                            track.handler = fourccText(handler);
                            tables.hasHandler = true;
                        }
                        return true;
                    }
                    if (m.type != fourcc("minf")) return true;
                    return walk(m.payload, [&](const IndexBox& n) {
                        if (n.type != fourcc("stbl")) return true;
                        return walk(n.payload, [&](const IndexBox& s) {
                            rememberTable(s, tables);
                            return true;
                        });
                    });
                });
            default: return true;
        }
    });
}

// Calls found for each child box of a sample entry from offset start; a damaged child
// only ends the search, since codec details are optional.
template <class Found>
static void sampleEntryChildren(const Payload& entry, size_t start, Found found) {
    // Keeps the subtraction on the next line from wrapping when the entry is shorter than its
    // fixed fields.
    if (entry.size < start) return;
    const Payload children{entry.data + start, entry.size - start, true};
    walk(children, [&](const IndexBox& b) {
        found(b);
        return true;
    });
}

static void readAvcC(const Payload& p, Mp4Track& track) {
    Cursor c = cursorOf(p);
    take(c, 5);
    // The low 5 bits of the sixth byte hold the number of parameter sets, so at most 31 are read.
    const int sets = u8(c) & 0x1F;
    for (int i = 0; i < sets && c.ok; i++) {
        const uint16_t length = u16(c);
        if (!c.ok || length > remaining(c)) break;
        // Copies the bytes, since the moov buffer is gone once readIndex returns. Sets read before
        // a damaged one are kept.
        track.sequenceParameterSets.emplace_back(c.data + c.pos, c.data + c.pos + length);
        take(c, length);
    }
}

// MPEG-4 descriptor header: a tag and a length of up to four 7-bit bytes.
static uint8_t descriptor(Cursor& c, uint32_t& length) {
    const uint8_t tag = u8(c);
    length = 0;
    for (int i = 0; i < 4; i++) {
        const uint8_t b = u8(c);
        // The top bit of a byte says that another follows. Bytes 81 00 give 1 << 7 | 0 = 128, and
        // the padded form 80 80 80 22 gives 34.
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return tag;
}

static void readEsds(const Payload& p, Mp4Track& track) {
    Cursor c = cursorOf(p);
    take(c, 4);  // version, flags
    uint32_t length = 0;
    uint8_t tag = descriptor(c, length);
    // The decoder config (tag 4) normally sits inside an ES descriptor (tag 3), whose optional
    // fields must be skipped in this order to reach it. Data that starts directly with tag 4 is
    // accepted too.
    if (tag == 3) {
        take(c, 2);  // ES_ID
        const uint8_t flags = u8(c);
        if (flags & 0x80) take(c, 2);  // depends on ES_ID
        if (flags & 0x40) take(c, u8(c));  // URL
        if (flags & 0x20) take(c, 2);  // OCR ES_ID
        tag = descriptor(c, length);
    }
    if (tag == 4) {
        const uint8_t objectType = u8(c);
        if (c.ok) track.soundObjectType = objectType;
    }
}

// Needs track.handler, because the layout of an entry depends on it. That is why parseMoov calls
// this after the walk and not when stsd is met.
static void readSampleEntry(const Payload& stsd, Mp4Track& track) {
    Cursor c = cursorOf(stsd);
    take(c, 4);
    if (u32(c) == 0 || !c.ok) return;
    // The first entry starts right after the version, flags and entry count, at byte 8.
    size_t pos = c.pos;
    bool failed = false;
    IndexBox entry;
    if (!nextBox(stsd.data, stsd.size, pos, entry, failed)) return;
    track.sampleEntryType = fourccText(entry.type);
    Cursor e = cursorOf(entry.payload);
    if (track.handler == "vide") {
        take(e, 24);
        track.width = u16(e);
        track.height = u16(e);
        // A short entry may have yielded a width but no height, so both are reset together.
        if (!e.ok) track.width = track.height = 0;
        // A video entry has 78 bytes of fixed fields before its child boxes.
        sampleEntryChildren(entry.payload, 78, [&](const IndexBox& b) {
            if (b.type == fourcc("avcC") && track.sequenceParameterSets.empty()) readAvcC(b.payload, track);
        });
    } else if (track.handler == "soun") {
        take(e, 8);
        const uint16_t version = u16(e);
        // The fixed part of a sound entry grows with its version: 28 bytes, then 16 more in
        // version 1, or 64 in all in version 2. A wrong start would read field bytes as box
        // headers.
        const size_t start = version == 2 ? 64 : version == 1 ? 44 : 28;
        sampleEntryChildren(entry.payload, start, [&](const IndexBox& b) {
            if (b.type == fourcc("esds")) readEsds(b.payload, track);
            // QuickTime files may wrap esds in a wave box, so the search goes one level deeper
            // there.
            if (b.type == fourcc("wave"))
                sampleEntryChildren(b.payload, 0, [&](const IndexBox& w) {
                    if (w.type == fourcc("esds")) readEsds(w.payload, track);
                });
        });
    }
}

// Checks a track's edit list and takes its start. False when a check fails.
static bool settleEdits(Mp4Track& track, uint32_t movieTimescale) {
    const int64_t maxDuration = int64_t(movieTimescale) * kMaxSeconds;
    const int64_t maxMediaTime = int64_t(track.timescale) * kMaxSeconds;
    bool started = false;
    for (const Mp4Edit& e : track.edits) {
        // Runs for each edit, including those after the start has been found, so a bad later entry
        // still fails the track.
        if (e.segmentDuration < 0 || e.segmentDuration > maxDuration || e.mediaTime > maxMediaTime) return false;
        if (started) continue;
        if (e.mediaTime < 0) {
            // Adds up the empty edits ahead of the first real one. Edits (500, -1) and (2000,
            // 1024) give emptyLead 500 and mediaTime 1024. Testing the sum at every step also
            // keeps it from overflowing.
            track.emptyLead += e.segmentDuration;
            if (track.emptyLead > maxDuration) return false;
        } else {
            track.mediaTime = e.mediaTime;
            started = true;
        }
    }
    return true;
}

// The sample count of stsz or stz2, or 0 when neither can be read.
static uint32_t countSamples(const TrackTables& t) {
    Cursor c = cursorOf(t.stsz.present ? t.stsz : t.stz2);
    // The count is at byte 8 in both tables: stsz has a 4-byte constant size before it, stz2 three
    // reserved bytes and the field width.
    take(c, 8);
    const uint32_t count = u32(c);
    return c.ok ? count : 0;
}

// A refusal with its sentence; false, for the caller to return.
static bool refuse(Failure& failure, const char* sentence) {
    fail(failure, sentence);
    return false;
}

// A failed read; errno 0 means the file ended early.
static bool cantRead(Failure& failure) {
    fail(failure, kIndexCantRead, "fread", errno);
    return false;
}

// Count and sizes (stsz or stz2): the table's extent is checked before anything is
// allocated, and the count against what is left of the budget.
static bool readSampleSizes(Mp4Track& track, const TrackTables& t, uint32_t& budget, Failure& failure) {
    uint32_t count = 0, constantSize = 0, fieldBits = 32;
    Cursor sizes;
    if (t.stsz.present) {
        sizes = cursorOf(t.stsz);
        take(sizes, 4);
        constantSize = u32(sizes);
        count = u32(sizes);
        if (!sizes.ok || constantSize > kMaxSampleSize) return refuse(failure, kSampleTableBroken);
        // A constant size of 0 means that one 32-bit size per sample follows, so those must fit.
        // With a nonzero constant no list follows, and the budget below is what limits count.
        if (constantSize == 0 && count > remaining(sizes) / 4) return refuse(failure, kSampleTableBroken);
    } else if (t.stz2.present) {
        sizes = cursorOf(t.stz2);
        take(sizes, 7);
        fieldBits = u8(sizes);
        count = u32(sizes);
        if (!sizes.ok || (fieldBits != 4 && fieldBits != 8 && fieldBits != 16))
            return refuse(failure, kSampleTableBroken);
        // Rounds up to whole bytes: 5 samples of 4 bits need (20 + 7) / 8 = 3. The 64-bit product
        // can't overflow.
        if ((uint64_t(count) * fieldBits + 7) / 8 > remaining(sizes)) return refuse(failure, kSampleTableBroken);
    }
    // With neither table present, count is 0 and the track is left with no samples, which
    // buildSamples accepts.
    if (count > budget) return refuse(failure, kVideoTooLong);
    budget -= count;
    track.sampleCount = count;
    track.samples.assign(count, Mp4Sample{});
    for (uint32_t i = 0; i < count; i++) {
        uint32_t size = constantSize;
        if (constantSize == 0 && t.stsz.present) {
            size = u32(sizes);
            if (size > kMaxSampleSize) return refuse(failure, kSampleTableBroken);
        } else if (t.stz2.present) {
            if (fieldBits == 4) {
                // Two 4-bit sizes share a byte, the high half first. sizes.pos stays put and i
                // picks the byte, so sample 3 is the low half of byte 1.
                const uint8_t b = sizes.data[sizes.pos + i / 2];
                size = i % 2 == 0 ? b >> 4 : b & 0x0F;
            } else {
                size = uint32_t(readBig(sizes, fieldBits / 8));
            }
        }
        track.samples[i].size = size;
    }
    return true;
}

// Decode times and durations (stts); samples past its end repeat the last duration.
static bool readDecodeTimes(Mp4Track& track, const TrackTables& t, Failure& failure) {
    std::vector<Mp4Sample>& samples = track.samples;
    const size_t count = samples.size();
    size_t i = 0;
    int64_t time = 0;
    uint32_t delta = 0;
    if (t.stts.present) {
        Cursor c = cursorOf(t.stts);
        take(c, 4);
        const uint32_t entries = u32(c);
        if (!c.ok || entries > remaining(c) / 8) return refuse(failure, kSampleTableBroken);
        for (uint32_t e = 0; e < entries && i < count; e++) {
            const uint32_t n = u32(c);
            delta = u32(c);
            // Stops at the sample count, so a run length of billions costs nothing extra. Runs (3,
            // 1024) and (1, 512) over 5 samples give times 0, 1024, 2048, 3072 and 3584, the last
            // one coming from the loop below.
            for (uint32_t k = 0; k < n && i < count; k++, i++) {
                samples[i].decodeTime = time;
                samples[i].duration = delta;
                time += delta;
            }
        }
    }
    for (; i < count; i++) {
        samples[i].decodeTime = time;
        samples[i].duration = delta;
        time += delta;
    }
    // time is now the end of the last sample. Its sum can't have overflowed: 8 million 32-bit
    // durations stay below 3.5e16.
    if (time > int64_t(track.timescale) * kMaxSeconds) return refuse(failure, kSampleTableBroken);
    return true;
}

// Composition offsets (ctts); the sync table (stss) is only checked for its extent.
static bool readOffsets(Mp4Track& track, const TrackTables& t, Failure& failure) {
    std::vector<Mp4Sample>& samples = track.samples;
    if (t.ctts.present) {
        Cursor c = cursorOf(t.ctts);
        take(c, 4);
        const uint32_t entries = u32(c);
        if (!c.ok || entries > remaining(c) / 8) return refuse(failure, kSampleTableBroken);
        size_t i = 0;
        for (uint32_t e = 0; e < entries && i < samples.size(); e++) {
            const uint32_t n = u32(c);
            // Read as signed whatever the version of the table, so 0xFFFFFC00 means -1024. Samples
            // past the last run keep an offset of 0.
            const int32_t offset = int32_t(u32(c));
            for (uint32_t k = 0; k < n && i < samples.size(); k++, i++) samples[i].compositionOffset = offset;
        }
    }
    if (t.stss.present) {
        Cursor c = cursorOf(t.stss);
        take(c, 4);
        const uint32_t entries = u32(c);
        if (!c.ok || entries > remaining(c) / 4) return refuse(failure, kSampleTableBroken);
    }
    return true;
}

// Chunks (stsc with stco or co64): each run places its samples back to back from the
// chunk's offset, all inside the file.
static bool placeSamples(Mp4Track& track, const TrackTables& t, uint64_t fileSize, Failure& failure) {
    std::vector<Mp4Sample>& samples = track.samples;
    const size_t count = samples.size();
    const Payload& offsetsBox = t.stco.present ? t.stco : t.co64;
    const size_t offsetSize = t.stco.present ? 4 : 8;
    if (!t.stsc.present || !offsetsBox.present) return refuse(failure, kSampleTableBroken);
    Cursor runs = cursorOf(t.stsc);
    take(runs, 4);
    const uint32_t runCount = u32(runs);
    if (!runs.ok || runCount > remaining(runs) / 12) return refuse(failure, kSampleTableBroken);
    Cursor offsets = cursorOf(offsetsBox);
    take(offsets, 4);
    const uint32_t chunkCount = u32(offsets);
    if (!offsets.ok || chunkCount > remaining(offsets) / offsetSize) return refuse(failure, kSampleTableBroken);
    // A fixed base for looking up any chunk by its number. The extent check above covers every
    // index up to chunkCount.
    const uint8_t* firstOffset = offsets.data + offsets.pos;

    size_t placed = 0;
    uint32_t previousFirst = 0;
    for (uint32_t r = 0; r < runCount; r++) {
        const uint32_t first = u32(runs);
        const uint32_t perChunk = u32(runs);
        take(runs, 4);  // sample description index
        // Chunk numbers start at 1 and must rise from run to run. Since previousFirst begins at 0,
        // a first of 0 is refused too, which keeps chunk - 1 below from wrapping.
        if (first <= previousFirst) return refuse(failure, kSampleTableBroken);
        previousFirst = first;
        uint32_t last = chunkCount;
        if (r + 1 < runCount) {
            // Reads the next run's first chunk from a copy, so runs itself doesn't move. Runs (1,
            // 3) and (3, 2) over 4 chunks put 3 samples in each of chunks 1 and 2, and 2 in each
            // of chunks 3 and 4.
            Cursor peek = runs;
            last = std::min(last, u32(peek) - 1);
        }
        for (uint32_t chunk = first; chunk <= last && placed < count; chunk++) {
            Cursor o{firstOffset + size_t(chunk - 1) * offsetSize, offsetSize};
            uint64_t offset = readBig(o, offsetSize);
            for (uint32_t k = 0; k < perChunk && placed < count; k++, placed++) {
                Mp4Sample& s = samples[placed];
                // Written as a subtraction so that a 64-bit offset near the maximum can't wrap
                // past the test. A file cut off within its media data is caught here.
                if (offset > fileSize || s.size > fileSize - offset) return refuse(failure, kVideoIncomplete);
                s.offset = offset;
                offset += s.size;
            }
        }
    }
    // Samples left without a chunk make the table broken, while chunks beyond the last sample are
    // simply not visited.
    if (placed < count) return refuse(failure, kSampleTableBroken);
    return true;
}

// Fills the samples of one track from its tables.
static bool buildSamples(Mp4Track& track, const TrackTables& t, uint32_t& budget, uint64_t fileSize,
                         Failure& failure) {
    if (!readSampleSizes(track, t, budget, failure)) return false;
    // A track without samples succeeds before the other tables are asked for, since placeSamples
    // would refuse it for a missing stsc.
    if (track.samples.empty()) return true;
    // readSampleSizes must have run first: it creates the samples the others fill in, and
    // placeSamples adds up their sizes.
    return readDecodeTimes(track, t, failure) && readOffsets(track, t, failure) &&
           placeSamples(track, t, fileSize, failure);
}

// Parses the moov payload into index.
static bool parseMoov(const Payload& moov, uint64_t fileSize, Mp4Index& index, Failure& failure) {
    std::vector<TrackTables> tables;
    const bool wellFormed = walk(moov, [&](const IndexBox& box) {
        switch (box.type) {
            case fourcc("mvhd"): return parseMvhd(box.payload, index);
            case fourcc("mvex"): index.fragmented = true; return true;
            case fourcc("trak"):
                // Both vectors grow together, so tables[i] belongs to index.tracks[i] in the loops
                // below. The references passed on are used only during this call, so later growth
                // doesn't matter.
                index.tracks.emplace_back();
                tables.emplace_back();
                return parseTrak(box.payload, index.tracks.back(), tables.back());
            default: return true;
        }
    });
    if (!wellFormed) return refuse(failure, kIndexBroken);

    for (size_t i = 0; i < index.tracks.size(); i++) {
        Mp4Track& track = index.tracks[i];
        readSampleEntry(tables[i].stsd, track);
        if (track.handler == "vide" && index.videoTrack < 0) index.videoTrack = int32_t(i);
        if (track.handler == "soun" && index.soundTrack < 0) index.soundTrack = int32_t(i);
    }

    for (size_t i = 0; i < index.tracks.size(); i++) {
        Mp4Track& track = index.tracks[i];
        const bool used = int32_t(i) == index.videoTrack || int32_t(i) == index.soundTrack;
        // Settled after the walk because mvhd may come after a trak in the file, and the limits
        // need the final movie timescale.
        if (track.timescale != 0 && settleEdits(track, index.movieTimescale)) continue;
        // Damage in a track that isn't chosen doesn't cost the user the file. That track stays in
        // the list, with its edit data reset.
        if (used) return refuse(failure, kIndexBroken);
        track.edits.clear();
        track.emptyLead = 0;
        track.mediaTime = 0;
    }

    uint32_t budget = kSampleBudget;
    for (size_t i = 0; i < index.tracks.size(); i++) {
        Mp4Track& track = index.tracks[i];
        const uint8_t type = track.soundObjectType;
        // A sound track of another kind gets just its sample count, so its timing and chunk tables
        // aren't checked.
        const bool aac = track.sampleEntryType == "mp4a" && (type == 0x40 || type == 0x66 || type == 0x67 || type == 0x68);
        if (int32_t(i) == index.videoTrack || (int32_t(i) == index.soundTrack && aac)) {
            if (!buildSamples(track, tables[i], budget, fileSize, failure)) return false;
        } else {
            track.sampleCount = countSamples(tables[i]);
        }
    }

    if (index.videoTrack >= 0) {
        const std::string& type = index.tracks[size_t(index.videoTrack)].sampleEntryType;
        index.hevc = type == "hev1" || type == "hvc1";
    }
    return true;
}

// Finds moov among the top-level boxes, reads it whole and parses it.
static bool readIndex(FILE* file, Mp4Index& index, Failure& failure) {
    if (fseeko(file, 0, SEEK_END) != 0) return cantRead(failure);
    const off_t end = ftello(file);
    if (end < 0) return cantRead(failure);
    const uint64_t fileSize = uint64_t(end);

    uint64_t pos = 0;
    uint64_t moovSize = 0, moovHeader = 0;
    bool found = false;
    // pos never exceeds fileSize, as each step is checked before it is added. At least 8 bytes
    // must be left for a header.
    while (fileSize - pos > 7) {
        uint8_t header[16];
        if (fseeko(file, off_t(pos), SEEK_SET) != 0 || fread(header, 1, 8, file) != 8) return cantRead(failure);
        // Spans all 16 bytes although 8 are filled so far. The second half is read only after the
        // branch for size 1 has filled it.
        Cursor c{header, 16};
        uint64_t size = u32(c);
        const uint32_t type = u32(c);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (fileSize - pos < 16 || fread(header + 8, 1, 8, file) != 8) break;
            size = u64(c);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - pos;
        }
        // Ensures that the loop moves forward and that moovSize - moovHeader below can't wrap.
        if (size < headerSize) break;
        // Comes before the test against the rest of the file, so a moov that is cut off is
        // reported as an incomplete video and not as a missing index.
        if (type == fourcc("moov")) {
            found = true;
            moovSize = size;
            moovHeader = headerSize;
            break;
        }
        if (size > fileSize - pos) break;
        pos += size;
    }
    if (!found) return refuse(failure, kVideoHasNoIndex);
    if (moovSize > fileSize - pos) return refuse(failure, kVideoIncomplete);
    const uint64_t payloadSize = moovSize - moovHeader;
    if (payloadSize > kMaxMoovPayload) return refuse(failure, kIndexTooLarge);

    std::vector<uint8_t> moov(payloadSize);
    if (fseeko(file, off_t(pos + moovHeader), SEEK_SET) != 0) return cantRead(failure);
    if (payloadSize > 0 && fread(moov.data(), 1, payloadSize, file) != payloadSize) return cantRead(failure);
    // The payloads handed on point into this local buffer, so whatever the index keeps must be
    // copied out before the return.
    return parseMoov(Payload{moov.data(), moov.size(), true}, fileSize, index, failure);
}

bool readMp4Index(const std::string& path, Mp4Index& index, Failure& failure) {
    index = Mp4Index{};
    const int fd = openForReading(path);
    if (fd < 0) {
        fail(failure, kIndexCantOpen, "open", errno);
        return false;
    }
    const bool read = readMp4IndexFrom(fd, index, failure);
    close(fd);
    return read;
}

bool readMp4IndexFrom(int fd, Mp4Index& index, Failure& failure) {
    index = Mp4Index{};
    // A stream of its own over the same file: the caller's descriptor stays open.
    const int own = dup(fd);
    FILE* file = own >= 0 ? fdopen(own, "rb") : nullptr;
    if (!file) {
        fail(failure, kIndexCantOpen, "dup", errno);
        // When fdopen fails it doesn't take over the duplicate, so it has to be closed here. On
        // success fclose does that.
        if (own >= 0) close(own);
        return false;
    }
    // Clears any older error, so that cantRead can tell a file that ended early, with errno still
    // 0, from a real read error.
    errno = 0;
    // The duplicate shares its file position with the caller's descriptor, so that position moves.
    // readIndex seeks to absolute offsets and doesn't depend on where it was.
    const bool read = readIndex(file, index, failure);
    fclose(file);
    // parseMoov fills index as it goes, so a late failure would otherwise leave tracks half built.
    if (!read) index = Mp4Index{};
    return read;
}

TrackTimeline trackTimeline(const Mp4Index& index, int32_t track) {
    if (track < 0 || size_t(track) >= index.tracks.size()) return {};
    const Mp4Track& t = index.tracks[size_t(track)];
    // mediaTime counts in track units and emptyLead in movie units, so both timescales go along
    // with them.
    return {t.timescale, index.movieTimescale, t.mediaTime, t.emptyLead};
}

int64_t presentationTime(const Mp4Index& index, int32_t track, int64_t sample) {
    if (track < 0 || size_t(track) >= index.tracks.size()) return 0;
    const Mp4Track& t = index.tracks[size_t(track)];
    int64_t ticks = 0;
    // A sample out of range, or a track whose samples weren't expanded, leaves ticks at 0 and so
    // yields the time of media tick 0. Otherwise a decode time of 1024 with an offset of -512
    // gives 512 ticks.
    if (sample >= 0 && uint64_t(sample) < t.samples.size())
        ticks = t.samples[size_t(sample)].decodeTime + t.samples[size_t(sample)].compositionOffset;
    return timelineTime(trackTimeline(index, track), ticks);
}
