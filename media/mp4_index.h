#pragma once
// media/mp4_index: the program's own reader of an MP4/MOV index (the moov box). It
// refuses damaged, truncated and oversized files early, and gives the sample tables
// the media framework does not: edit-list starts, exact frame counts, variable
// frame durations. Only moov is read, never media data. Any thread; the index is a
// plain value the caller owns.
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "media/track_timeline.h"

// One sample, in decode order. Times are in the track's timescale.
struct Mp4Sample {
    uint64_t offset = 0;            // byte position in the file
    int64_t decodeTime = 0;         // from stts, running from 0
    uint32_t size = 0;              // bytes, from stsz/stz2
    int32_t compositionOffset = 0;  // from ctts, 0 without it
    uint32_t duration = 0;          // from stts
};

// One edit-list entry.
struct Mp4Edit {
    int64_t segmentDuration = 0;  // movie timescale units
    int64_t mediaTime = 0;        // track timescale units; negative: an empty edit
};

struct Mp4Track {
    std::string handler;          // hdlr type, e.g. "vide", "soun"
    std::string sampleEntryType;  // type of the first stsd entry, e.g. "avc1", "hvc1", "mp4a"
    uint32_t timescale = 0;       // from mdhd
    std::vector<Mp4Edit> edits;
    int64_t emptyLead = 0;        // empty edits before the first real one, movie timescale units
    int64_t mediaTime = 0;        // media time of the first real edit, track timescale units
    uint32_t sampleCount = 0;     // from stsz/stz2
    std::vector<Mp4Sample> samples;  // only for the video track and an AAC sound track
    std::vector<std::vector<uint8_t>> sequenceParameterSets;  // from avcC; [0][1] is profile_idc
    uint8_t soundObjectType = 0;  // esds decoder config object type (AAC: 0x40, 0x66, 0x67, 0x68)
    int32_t width = 0, height = 0;  // from a video sample entry
};

struct Mp4Index {
    uint32_t movieTimescale = 1000;  // from mvhd
    uint64_t movieDuration = 0;      // movie timescale units
    bool fragmented = false;         // moov holds mvex: samples come from fragments we don't read
    bool hevc = false;               // the video track's sample entry is hev1 or hvc1
    std::vector<Mp4Track> tracks;    // in file order
    int32_t videoTrack = -1;         // first "vide" track
    int32_t soundTrack = -1;         // first "soun" track
};

// Reads the index of the file at path. On failure says why, leaves index empty
// and returns false.
bool readMp4Index(const std::string& path, Mp4Index& index, Failure& failure);
// The same from an open file, read from its start; the descriptor stays open.
bool readMp4IndexFrom(int fd, Mp4Index& index, Failure& failure);

// Presentation time of a sample on the file's time line after the edit list, in 100 ns.
// 0 for a track out of range or without a timescale.
int64_t presentationTime(const Mp4Index& index, int32_t track, int64_t sample);

// The placement of one track on the file's time line; an empty one for a track
// out of range.
TrackTimeline trackTimeline(const Mp4Index& index, int32_t track);
