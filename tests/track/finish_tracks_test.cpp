#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "track/finish_tracks.h"
#include "track/thumbnail.h"

namespace {

constexpr int64_t FrameStep = 333333;  // 30 fps in 100 ns

ScanResult video(int32_t frames, int32_t cutAt = -1) {
    ScanResult r;
    r.fps = 30;
    r.frameWidth = r.displayWidth = 1920;
    r.frameHeight = r.displayHeight = 1080;
    for (int32_t i = 0; i < frames; i++) {
        r.frameTimes.push_back(i * FrameStep);
        r.segments.push_back(cutAt >= 0 && i >= cutAt ? 1 : 0);
    }
    return r;
}

Box square(float cx, float cy, float side) { return Box{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2}; }

FaceTrack track(std::vector<int32_t> frames, Box box, float score = 0.9f) {
    FaceTrack t;
    for (int32_t f : frames) {
        t.frames.push_back(f);
        t.boxes.push_back(box);
        t.scores.push_back(score);
        t.tags.push_back(0);
    }
    return t;
}

std::vector<int32_t> range(int32_t first, int32_t last) {
    std::vector<int32_t> v;
    for (int32_t i = first; i <= last; i++) v.push_back(i);
    return v;
}

// The first and last frame whose regions hold a box of track t; {-1, -1} for none.
std::pair<int32_t, int32_t> coveredFrames(const ScanResult& r, int32_t t) {
    int32_t first = -1, last = -1;
    for (int32_t f = 0; f < (int32_t)r.regions.size(); f++) {
        for (const Region& region : r.regions[f]) {
            if (region.track != t) continue;
            if (first < 0) first = f;
            last = f;
        }
    }
    return {first, last};
}

}  // namespace

TEST(FinishTracks, InvalidTracksAreDroppedSilently) {
    ScanResult r = video(10);
    r.tracks.push_back(track({2, 3, 4}, square(500, 500, 100)));
    r.tracks.push_back(track({}, square(500, 500, 100)));
    r.tracks.push_back(track({3, 3}, square(500, 500, 100)));
    r.tracks.push_back(track({8, 10}, square(500, 500, 100)));
    r.tracks.push_back(track({-1, 2}, square(500, 500, 100)));
    FaceTrack missingScore = track({1, 2}, square(500, 500, 100));
    missingScore.scores.pop_back();
    r.tracks.push_back(missingScore);
    r.tracks[0].tags = {1};

    finishTracks(r);
    ASSERT_EQ(r.regions.size(), 10u);
    EXPECT_FALSE(r.tracks[0].dead);
    for (int32_t t = 1; t < 6; t++) {
        EXPECT_TRUE(r.tracks[t].dead) << t;
        EXPECT_EQ(coveredFrames(r, t).first, -1) << t;
    }
    EXPECT_EQ(r.tracks[0].tags, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(r.faces.size() + r.smallCount, 1u) << "only the valid track is counted";
}

TEST(FinishTracks, NoFramesOnlyResets) {
    ScanResult r;
    r.regions.resize(3);
    r.faces.resize(2);
    r.smallCount = 4;
    r.tracks.push_back(track({0}, square(10, 10, 10)));
    finishTracks(r);
    EXPECT_TRUE(r.regions.empty());
    EXPECT_TRUE(r.faces.empty());
    EXPECT_EQ(r.smallCount, 0);
}

TEST(FinishTracks, StitchingRules) {
    // Track 0 ends at frame 10 with a 100 px box at (500, 500); track 1 starts `gap` frames
    // later. At 30 fps the near gap is 60 frames and the stitch gap 150.
    struct Case {
        const char* what;
        int32_t gap;
        float dx, side;
        bool cutBetween, tentative, stitched;
    } cases[] = {
        {"same place after a short gap", 20, 0, 100, false, false, true},
        {"near gap allows doubling", 20, 0, 190, false, false, true},
        {"far gap allows only 1.5x", 70, 0, 190, false, false, false},
        {"far gap, similar size", 70, 90, 110, false, false, true},
        {"far gap, beyond one box size", 70, 101, 100, false, false, false},
        {"reach grows with the gap: 0.5 + 20 * 0.03 = 1.1", 20, 109, 100, false, false, true},
        {"just beyond that reach", 20, 111, 100, false, false, false},
        {"beyond the stitch gap", 151, 0, 100, false, false, false},
        {"at the stitch gap", 150, 0, 100, false, false, true},
        {"scene cut between", 20, 0, 100, true, false, false},
        {"a tentative track is no successor", 20, 0, 100, false, true, false},
    };
    for (const Case& c : cases) {
        int32_t start = 10 + c.gap;
        ScanResult r = video(start + 20, c.cutBetween ? start : -1);
        r.tracks.push_back(track(range(0, 10), square(500, 500, 100)));
        r.tracks.push_back(track(range(start, start + 4), square(500 + c.dx, 500, c.side)));
        r.tracks[1].tentative = c.tentative;
        finishTracks(r);
        EXPECT_EQ((bool)r.tracks[1].dead, c.stitched) << c.what;
        EXPECT_EQ(r.tracks[0].frames.size(), c.stitched ? 16u : 11u) << c.what;
    }
}

TEST(FinishTracks, StitchingTakesBetterThumbnailAndChains) {
    ScanResult r = video(100);
    // Track 1 drifts right; track 2 is within reach of track 1's end but too far from
    // track 0's, so the first pass joins 0 and 1 and the second pass adds 2.
    r.tracks.push_back(track(range(0, 4), square(500, 500, 100), 0.5f));
    r.tracks.push_back(track(range(20, 24), square(500, 500, 100), 0.9f));
    r.tracks[1].boxes.back() = square(580, 500, 100);
    r.tracks.push_back(track(range(40, 44), square(660, 500, 100), 0.7f));
    r.tracks[0].bestQuality = 50, r.tracks[0].bestFrame = 2, r.tracks[0].thumbnail = 0;
    r.tracks[1].bestQuality = 90, r.tracks[1].bestFrame = 21, r.tracks[1].thumbnail = 1;
    r.tracks[2].bestQuality = 70, r.tracks[2].bestFrame = 41, r.tracks[2].thumbnail = 2;
    r.tracks[2].ended = 1;
    finishTracks(r);
    EXPECT_TRUE(r.tracks[1].dead && r.tracks[2].dead);
    const FaceTrack& t = r.tracks[0];
    EXPECT_EQ(t.frames.size(), 15u);
    EXPECT_EQ(t.frames.back(), 44);
    EXPECT_EQ(t.bestFrame, 21);
    EXPECT_EQ(t.thumbnail, 1);
    EXPECT_TRUE(t.ended) << "takes the end state of the last merged track";
    ASSERT_EQ(r.faces.size(), 1u);
    EXPECT_EQ(r.faces[0].track, 0);
    EXPECT_EQ(r.faces[0].lastTime, 44 * FrameStep);

    // A better continuation without a thumbnail of its own leaves the earlier one in place.
    ScanResult q = video(100);
    q.tracks.push_back(track(range(0, 4), square(500, 500, 100), 0.5f));
    q.tracks.push_back(track(range(20, 24), square(500, 500, 100), 0.9f));
    q.tracks[0].bestQuality = 50, q.tracks[0].thumbnail = 0;
    q.tracks[1].bestQuality = 90, q.tracks[1].bestFrame = 21;
    finishTracks(q);
    ASSERT_TRUE(q.tracks[1].dead);
    EXPECT_EQ(q.tracks[0].thumbnail, 0);
    EXPECT_EQ(q.tracks[0].bestFrame, 21);
}

TEST(FinishTracks, TwoPossibleContinuationsStitchNeither) {
    ScanResult r = video(60);
    r.tracks.push_back(track(range(0, 10), square(500, 500, 100)));
    r.tracks.push_back(track(range(20, 25), square(520, 500, 100)));
    r.tracks.push_back(track(range(22, 27), square(480, 500, 100)));
    finishTracks(r);
    EXPECT_FALSE(r.tracks[1].dead);
    EXPECT_FALSE(r.tracks[2].dead);
    EXPECT_EQ(r.tracks[0].frames.size(), 11u);
}

TEST(FinishTracks, ExtensionLengths) {
    // At 30 fps: short 8 frames (round 7.5), normal 15, long 90.
    struct Case {
        const char* what;
        std::vector<int32_t> frames;
        float score;
        Box box;
        int32_t n, cutAt;
        int32_t start, end;
    } cases[] = {
        {"confident, mid picture", {100, 101, 102}, 0.9f, square(800, 500, 100), 400, -1, 10, 192},
        {"confident, at the left edge", {100, 101, 102}, 0.9f, Box{5, 400, 105, 500}, 400, -1, 85, 117},
        {"two detections, weak", {100, 101}, 0.55f, square(800, 500, 100), 400, -1, 92, 109},
        {"two detections, fair", {100, 101}, 0.65f, square(800, 500, 100), 400, -1, 85, 116},
        {"three detections, not confident", {100, 101, 102}, 0.65f, square(800, 500, 100), 400, -1, 85, 117},
        {"stops at a scene cut", {100, 101, 102}, 0.9f, square(800, 500, 100), 400, 150, 10, 149},
        {"starts at a scene cut", {100, 101, 102}, 0.9f, square(800, 500, 100), 400, 60, 60, 192},
        {"stops at the video's ends", {5, 6, 7}, 0.9f, square(800, 500, 100), 50, -1, 0, 49},
    };
    for (const Case& c : cases) {
        ScanResult r = video(c.n, c.cutAt);
        r.tracks.push_back(track(c.frames, c.box, c.score));
        finishTracks(r);
        EXPECT_EQ(coveredFrames(r, 0), std::make_pair(c.start, c.end)) << c.what;
    }
}

TEST(AtPictureEdge, EdgesAndMotion) {
    // 5 detections moving right at 20 px a frame, ending at x centre 1850: in half a
    // second (15 frames) the extrapolation is capped at one box size (100), centre 1950 > 1920.
    FaceTrack moving;
    for (int32_t i = 0; i < 5; i++) {
        moving.frames.push_back(i);
        moving.boxes.push_back(square(1770 + 20.0f * i, 500, 100));
        moving.scores.push_back(0.9f);
    }
    EXPECT_TRUE(atPictureEdge(moving, true, 1920, 1080, 30));
    EXPECT_FALSE(atPictureEdge(moving, false, 1920, 1080, 30)) << "its start lies inside";

    // A face standing still: only the margins count, 10 % of the box width (10 px here).
    struct Case {
        Box box;
        bool edge;
    } cases[] = {{square(960, 540, 100), false}, {Box{9, 500, 109, 600}, true}, {Box{10, 500, 110, 600}, false},
                 {Box{800, 500, 900, 1071}, true}, {Box{800, 500, 900, 1070}, false}};
    for (const Case& c : cases) {
        FaceTrack still = track({0, 1, 2}, c.box);
        EXPECT_EQ(atPictureEdge(still, true, 1920, 1080, 30), c.edge) << c.box.x1 << " " << c.box.y2;
    }
}

TEST(ExtrapolateBox, MoveIsCappedAndBoxGrows) {
    FaceTrack t;
    for (int32_t i = 0; i < 3; i++) {
        t.frames.push_back(10 + i);
        t.boxes.push_back(square(100 + 10.0f * i, 100, 40));
        t.scores.push_back(1);
    }
    // From box 2 back towards box 0: 10 px a frame. Three frames on: 30 px, grown 1 + 3 * 0.04.
    Box b = extrapolateBox(t, 2, 0, 15, 30);
    EXPECT_NEAR((b.x1 + b.x2) / 2, 150, 1e-3);
    EXPECT_NEAR(b.x2 - b.x1, 40 * 1.12, 1e-3);
    // Twenty frames on: the move stops at the box size (40), the growth at 1.6.
    b = extrapolateBox(t, 2, 0, 32, 30);
    EXPECT_NEAR((b.x1 + b.x2) / 2, 160, 1e-3);
    EXPECT_NEAR(b.x2 - b.x1, 64, 1e-3);
    // Neighbouring detections give no motion.
    b = extrapolateBox(t, 2, 1, 15, 30);
    EXPECT_NEAR((b.x1 + b.x2) / 2, 120, 1e-3);
}

TEST(FinishTracks, RegionsInterpolateEnlargeAndUniteNeighbours) {
    ScanResult r = video(100);
    // 100 px faces at x 500 on frames 46, 48, 50, then at x 540 on frame 54.
    FaceTrack t = track({46, 48, 50, 54}, square(500, 500, 100));
    t.boxes[3] = square(540, 500, 100);
    r.tracks.push_back(t);
    finishTracks(r);
    EXPECT_EQ(coveredFrames(r, 0), std::make_pair(0, 99));
    ASSERT_EQ(r.regions[52].size(), 1u);
    // Worked by hand. Frame 51: interpolated (460..560) grown 1.04 = (458, 448, 562, 552), carried
    // from frame 50 without motion, grown 1.04 = (448, 448, 552, 552); union enlarged by a quarter
    // of its width each side, 0.45 of its height above and 0.25 below = (419.5, 401.2, 590.5, 578).
    // Frame 52: (414, 397.4, 606, 581). Frame 53: carried from frame 54 = (488, 448, 592, 552),
    // enlarged with the interpolated box = (449.5, 401.2, 620.5, 578). Frame 52's region unites all three.
    const Box& b = r.regions[52][0].box;
    EXPECT_NEAR(b.x1, 414, 1e-3);
    EXPECT_NEAR(b.y1, 397.4, 1e-3);
    EXPECT_NEAR(b.x2, 620.5, 1e-3);
    EXPECT_NEAR(b.y2, 581, 1e-3);
    EXPECT_EQ(r.regions[52][0].track, 0);
}

TEST(FinishTracks, PhotoRegionIsTheEnlargedBoxOnly) {
    ScanResult r;
    r.isPhoto = 1;
    r.displayWidth = 2000;
    r.displayHeight = 1000;
    r.frameTimes = {0};
    r.segments = {0};
    r.tracks.push_back(track({0}, Box{100, 100, 200, 200}, 0.8f));  // 10 % of the height: listed
    r.tracks.push_back(track({0}, Box{300, 100, 329, 129}, 0.8f));  // 2.9 %: small, still hidden
    r.tracks.push_back(track({0}, Box{400, 100, 430, 130}, 0.8f));  // 3 %: listed
    finishTracks(r);
    ASSERT_EQ(r.regions.size(), 1u);
    ASSERT_EQ(r.regions[0].size(), 3u);
    const Box& b = r.regions[0][0].box;
    EXPECT_FLOAT_EQ(b.x1, 75);
    EXPECT_FLOAT_EQ(b.y1, 55);
    EXPECT_FLOAT_EQ(b.x2, 225);
    EXPECT_FLOAT_EQ(b.y2, 225);
    EXPECT_EQ(r.regions[0][1].track, 1);
    ASSERT_EQ(r.faces.size(), 2u);
    EXPECT_EQ(r.faces[0].track, 0);
    EXPECT_EQ(r.faces[1].track, 2);
    EXPECT_EQ(r.smallCount, 1);
}

TEST(FinishTracks, ListingNeedsLengthAndHeight) {
    ScanResult r = video(200);
    Box tall = square(500, 500, 100);  // 9 % of 1080
    r.tracks.push_back(track(range(0, 13), tall));                 // 14 detections over 13 frames: brief
    r.tracks.push_back(track({30, 37, 45}, tall));                  // 3 detections 15 frames apart
    r.tracks.push_back(track(range(60, 74), tall));                 // 15 detections
    r.tracks.push_back(track(range(100, 130), square(900, 500, 31)));  // 2.87 % of 1080: small
    FaceTrack median = track({150, 155, 160, 170}, tall);           // heights 40, 10, 30, 20
    median.boxes[0].y2 = median.boxes[0].y1 + 40;
    median.boxes[1].y2 = median.boxes[1].y1 + 10;
    median.boxes[2].y2 = median.boxes[2].y1 + 30;
    median.boxes[3].y2 = median.boxes[3].y1 + 20;
    r.tracks.push_back(median);
    finishTracks(r);

    std::vector<int32_t> listed;
    for (const FaceItem& item : r.faces) listed.push_back(item.track);
    // Sorted by count x median height: 15 x 100, 3 x 100, 4 x 30 (below 3 %: small, so absent).
    EXPECT_EQ(listed, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(r.smallCount, 3);
    EXPECT_EQ(coveredFrames(r, 3).first, 100 - 90) << "small faces are hidden all the same";

    FaceTrack& m = r.tracks[4];
    std::vector<float> heights;
    for (const Box& b : m.boxes) heights.push_back(b.y2 - b.y1);
    ScanResult p = video(200);
    p.displayHeight = 100;  // now 30 px is tall enough
    p.tracks.push_back(track({150, 155, 160, 170}, tall));
    p.tracks[0].boxes = m.boxes;
    finishTracks(p);
    ASSERT_EQ(p.faces.size(), 1u);
    EXPECT_FLOAT_EQ(p.faces[0].medianHeight, 30);
    EXPECT_EQ(p.faces[0].count, 4);
    EXPECT_EQ(p.faces[0].firstTime, 150 * FrameStep);
    EXPECT_EQ(p.faces[0].lastTime, 170 * FrameStep);
}

// A track found in the picture turned by turn, as the linker leaves it.
static FaceTrack turnedTrack(std::vector<int32_t> frames, Box box, float score, int32_t turn) {
    FaceTrack t = track(std::move(frames), box, score);
    t.turns.assign(t.frames.size(), turn);
    return t;
}

TEST(FinishTracks, AWeakFaceFoundTheOtherWayUpFromItsScenesSureFacesIsHiddenButNotListed) {
    // Three scenes: a sure face lying on its side beside a weak upright one (hands,
    // say); the same with a sure upright face too; a weak upright face alone.
    ScanResult r = video(300);
    for (int32_t i = 100; i < 300; i++) r.segments[i] = i < 200 ? 1 : 2;
    const Box left = square(400, 500, 150), right = square(1400, 500, 150);
    r.tracks.push_back(turnedTrack(range(0, 40), left, 0.9f, 270));     // 0
    r.tracks.push_back(turnedTrack(range(10, 40), right, 0.77f, 0));    // 1: against the scene
    r.tracks.push_back(turnedTrack(range(100, 140), left, 0.9f, 90));   // 2
    r.tracks.push_back(turnedTrack(range(100, 140), right, 0.77f, 0));  // 3: an upright face is sure here
    r.tracks.push_back(turnedTrack(range(150, 190), square(900, 200, 150), 0.9f, 0));
    r.tracks.push_back(turnedTrack(range(200, 240), right, 0.6f, 0));   // 5: nothing sure to go against
    finishTracks(r);
    std::vector<int32_t> listed;
    for (const FaceItem& item : r.faces) listed.push_back(item.track);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 2, 3, 4, 5}));
    EXPECT_EQ(r.smallCount, 1);
    EXPECT_EQ(coveredFrames(r, 1), std::make_pair(0, 99)) << "hidden all the same";
}

TEST(FinishTracks, TheWiderMarginGoesToTheTopOfTheHeadOfAFaceLyingOnItsSide) {
    // A photo: the region is the enlarged box itself. Box 100 x 100 at 500..600.
    struct Case {
        int32_t turn;
        Box region;
    } cases[] = {{0, Box{475, 455, 625, 625}}, {90, Box{455, 475, 625, 625}}, {270, Box{475, 475, 645, 625}}};
    for (const Case& c : cases) {
        ScanResult r = video(1);
        r.isPhoto = true;
        r.tracks.push_back(turnedTrack({0}, Box{500, 500, 600, 600}, 0.9f, c.turn));
        finishTracks(r);
        ASSERT_EQ(r.regions[0].size(), 1u) << c.turn;
        const Box& b = r.regions[0][0].box;
        EXPECT_EQ((std::vector<float>{b.x1, b.y1, b.x2, b.y2}),
                  (std::vector<float>{c.region.x1, c.region.y1, c.region.x2, c.region.y2}))
            << c.turn;
    }
}

TEST(FinishTracks, EqualSortKeysKeepTrackOrder) {
    ScanResult r = video(300);
    r.tracks.push_back(track(range(0, 19), square(300, 300, 100)));   // 20 x 100
    r.tracks.push_back(track(range(0, 39), square(900, 300, 50)));    // 40 x 50
    r.tracks.push_back(track(range(0, 19), square(1500, 300, 100)));  // 20 x 100
    r.tracks.push_back(track(range(0, 29), square(300, 800, 100)));   // 30 x 100
    finishTracks(r);
    std::vector<int32_t> listed;
    for (const FaceItem& item : r.faces) listed.push_back(item.track);
    EXPECT_EQ(listed, (std::vector<int32_t>{3, 0, 1, 2}));
}

TEST(FinishTracks, LinkedRandomFacesKeepEveryInvariant) {
    // Faces wandering, vanishing and crossing through scene cuts, linked frame by frame as a
    // scan would, then finished: every index must stay valid and every listed face consistent.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    ScanResult r = video(600);
    for (int32_t i = 0; i < 600; i++) r.segments[i] = i / 150;
    TrackLinker linker = makeTrackLinker(r.fps, r.displayWidth, r.displayHeight);
    std::vector<std::vector<uint8_t>> thumbnails;
    std::vector<uint8_t> picture(64 * 36 * 3, 90);
    float x[6], y[6];
    for (int32_t k = 0; k < 6; k++) x[k] = 200 + 250 * k, y[k] = 500;
    for (int32_t f = 0; f < 600; f++) {
        if (f > 0 && r.segments[f] != r.segments[f - 1]) endActiveTracks(linker);
        std::vector<Detection> dets;
        for (int32_t k = 0; k < 6; k++) {
            x[k] += 12 * (unit(random) - 0.5f);
            y[k] += 12 * (unit(random) - 0.5f);
            if (unit(random) < 0.2f) continue;
            float side = 20 + 15 * k;
            dets.push_back(Detection{x[k], y[k], x[k] + side, y[k] + side, 0.4f + 0.1f * k, k});
        }
        std::vector<int32_t> trackOf = linkFrame(linker, f, dets, f % 2 == 0);
        ASSERT_EQ(trackOf.size(), dets.size());
        takeThumbnails(linker, thumbnails, f, dets, trackOf, picture.data(), 64, 36, 1 / 30.0f, 0.02f * 1080);
    }
    r.tracks = std::move(linker.tracks);
    r.thumbnails = std::move(thumbnails);
    finishTracks(r);
    compactThumbnails(r);

    int32_t alive = 0;
    for (const FaceTrack& t : r.tracks) alive += !t.dead;
    EXPECT_EQ((int32_t)r.faces.size() + r.smallCount, alive);
    EXPECT_GE(r.faces.size(), 3u);
    for (int32_t f = 0; f < 600; f++) {
        int32_t previous = -1;
        for (const Region& region : r.regions[f]) {
            ASSERT_GE(region.track, 0);
            ASSERT_LT(region.track, (int32_t)r.tracks.size());
            const FaceTrack& t = r.tracks[region.track];
            EXPECT_FALSE(t.dead);
            EXPECT_GT(region.track, previous) << "one region per track, in track order";
            previous = region.track;
            EXPECT_EQ(r.segments[f], r.segments[t.frames.front()]) << "regions never cross a cut";
            EXPECT_LT(region.box.x1, region.box.x2);
        }
    }
    for (const FaceTrack& t : r.tracks) {
        if (t.dead) continue;
        for (size_t i = 1; i < t.frames.size(); i++) ASSERT_LT(t.frames[i - 1], t.frames[i]);
    }
    for (size_t i = 0; i < r.faces.size(); i++) {
        const FaceItem& item = r.faces[i];
        EXPECT_EQ(r.tracks[item.track].thumbnail, item.thumbnail);
        if (item.thumbnail >= 0) {
            EXPECT_EQ(r.thumbnails[item.thumbnail].size(), 36864u);
        }
        if (i > 0) {
            EXPECT_GE(r.faces[i - 1].count * r.faces[i - 1].medianHeight, item.count * item.medianHeight);
        }
    }
}
