#pragma once
// scan/frame_sampler: which decoded frames of a video the scan searches for faces.
// Every frame with a rising time is listed (its time and scene segment); a frame
// is searched when it starts a new scene or lies at least 32.3 ms after the last
// searched one, so a video is searched at most about 31 times a second. Searched
// frames alternate between every detector size and the first size only, and a
// scene's first frame always gets every size. Every turnedEvery-th searched frame
// of a scene, its first included, is also searched turned a quarter turn each way
// for faces lying on their side; the linker's gap filling covers the frames between.
// Called on the scan job's thread; the state is the caller's.
#include <cstdint>
#include <vector>

#include "base/yuv.h"

// A coarse picture of the luma plane: the rounded means of 9 rows x 16 columns of
// cells, reading every sx-th column and sy-th row (sx = max(1, w/480),
// sy = max(1, h/270)). PQ and HLG luma is read as an SDR screen shows it, so that an
// HDR video is cut where its SDR rendering would be. All zero for planes without
// data, w <= 15 or h <= 8.
constexpr int kSignatureCells = 144;
void frameSignature(const Yuv& frame, uint8_t signature[kSignatureCells]);

// Searched frames per turned search: one in this many.
constexpr int32_t kTurnedEvery = 3;

// The sampling state of one scan.
struct FrameSampler {
    uint8_t previous[kSignatureCells] = {};
    bool hasPrevious = false;
    uint32_t segmentId = 0;
    int64_t lastSampled = 0;      // time of the last searched frame (100 ns)
    bool sampledBefore = false;
    int32_t counter = 0;          // searched frames since the scene began
    int32_t turnedEvery = kTurnedEvery;  // 0: never search turned
};

// A luma change above this sum of cell differences (20 per cell) is a scene cut.
constexpr int32_t kSceneCutThreshold = 2880;
// Frames closer than this to the last searched one are skipped (100 ns units).
constexpr int64_t kSampleInterval = 323333;

// Whether listFrame would search a frame of time t that starts no new scene, as the
// sampler stands now, after frames of the given times (rising, all before t) that
// start none either.
bool searchedWithoutCut(const FrameSampler& sampler, const int64_t* before, size_t count, int64_t t);
// Whether a frame of this luma starts a new scene after the frame listed last.
bool startsScene(const FrameSampler& sampler, const Yuv& frame);
// Lists a frame of time t that was not decoded, as one that starts no new scene and
// is not searched (the caller has made sure listFrame would not search it): its
// index, or -1 without listing it when t does not rise. The next frame's scene cut
// is judged against the frame listed with a picture before it.
int32_t listUndecodedFrame(const FrameSampler& sampler, std::vector<int64_t>& frameTimes,
                           std::vector<uint32_t>& segments, int64_t t);

// Lists a decoded frame of time t: appends to frameTimes and segments and returns
// the frame's index, or -1 without listing it when t does not rise. searched,
// allScales and turned tell whether the frame is to be searched, at which sizes,
// and whether turned too.
int32_t listFrame(FrameSampler& sampler, std::vector<int64_t>& frameTimes, std::vector<uint32_t>& segments,
                  int64_t t, const Yuv& frame, bool& searched, bool& allScales, bool& turned);
