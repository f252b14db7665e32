#pragma once
// media/track_timeline: where a track's samples sit on the file's time line, and
// the arithmetic between a track's ticks and 100 ns times on that line. The MP4
// index gives each track's placement (its first real edit and the empty edits
// before it); every sample time of the program, the index's and the decoders', is
// worked out here with one rounding, so a frame's time is its sample's exactly.
// Internal to media/.
#include <cstdint>

struct TrackTimeline {
    uint32_t timescale = 0;       // track ticks per second; 0: no placement
    uint32_t movieTimescale = 0;  // movie ticks per second
    int64_t mediaTime = 0;        // track ticks: media time of the first real edit
    int64_t emptyLead = 0;        // movie ticks of empty edits before it
};

// Ticks of a track to 100 ns on its time line, rounded to the nearest (halves up).
// 0 without a timescale.
int64_t timelineTime(const TrackTimeline& timeline, int64_t ticks);
// The inverse, rounded down: the last tick at or before time.
int64_t timelineTicks(const TrackTimeline& timeline, int64_t time);
