// media/track_timeline: ticks to times and back in 128-bit arithmetic, so that no
// timescale or duration a file may declare overflows on the way.
#include "media/track_timeline.h"


static constexpr int64_t kUnitsPerSecond = 10000000;

// n / d rounded to the nearest whole number, halves towards positive infinity; d > 0.
static int64_t roundedDiv(__int128 n, __int128 d) {
    const __int128 twice = 2 * n + d, den = 2 * d;
    __int128 q = twice / den;
    if (twice % den != 0 && twice < 0) q -= 1;
    return int64_t(q);
}

static int64_t floorDiv(__int128 n, __int128 d) {
    __int128 q = n / d;
    if (n % d != 0 && n < 0) q -= 1;
    return int64_t(q);
}

static int64_t leadTime(const TrackTimeline& t) {
    return t.movieTimescale ? roundedDiv(__int128(t.emptyLead) * kUnitsPerSecond, t.movieTimescale) : 0;
}

int64_t timelineTime(const TrackTimeline& t, int64_t ticks) {
    if (t.timescale == 0) return 0;
    return roundedDiv((__int128(ticks) - t.mediaTime) * kUnitsPerSecond, t.timescale) + leadTime(t);
}

int64_t timelineTicks(const TrackTimeline& t, int64_t time) {
    if (t.timescale == 0) return 0;
    return floorDiv((__int128(time) - leadTime(t)) * t.timescale, kUnitsPerSecond) + t.mediaTime;
}
