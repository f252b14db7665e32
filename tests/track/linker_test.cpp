#include <gtest/gtest.h>

#include "track/finish_tracks.h"
#include "track/track_linker.h"

namespace {

Detection face(float cx, float cy, float side, float score = 0.9f) {
    return Detection{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2, score, 7};
}

FaceTrack trackAt(std::vector<int32_t> frames, float cx, float cy, float side) {
    FaceTrack t;
    for (int32_t f : frames) addToTrack(t, f, face(cx, cy, side));
    t.active = 1;
    return t;
}

}  // namespace

TEST(MatchScore, PredictionWindow) {
    // Last box 100 x 100 at (200, 200), no motion: reach at a gap of 1 is 60 px, at a gap of 5 it is 80 px.
    FaceTrack t = trackAt({10}, 200, 200, 100);
    struct Case {
        const char* what;
        int32_t frame;
        Detection d;
        float expected;  // -1: no match
    } cases[] = {
        {"same place", 11, face(200, 200, 100), 1.0f},
        {"half the reach", 11, face(230, 200, 100), 0.5f},
        {"beyond the reach", 11, face(261, 200, 100), -1},
        {"longer gap reaches further", 15, face(260, 200, 100), 0.25f},
        {"grew too much", 11, face(200, 200, 151), -1},
        {"shrank too much", 11, face(200, 200, 66), -1},
        {"just within growth", 11, face(200, 200, 149), 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(matchScore(t, c.frame, c.d), c.expected, 1e-4f) << c.what;

    FaceTrack flat = trackAt({10}, 200, 200, 0);
    EXPECT_EQ(matchScore(flat, 11, face(200, 200, 0)), -1) << "a box without area never matches";
}

TEST(MatchScore, FollowsVelocity) {
    FaceTrack t;
    addToTrack(t, 0, face(100, 100, 50));
    addToTrack(t, 2, face(120, 100, 50));  // 10 px per frame
    EXPECT_FLOAT_EQ(t.velocity[0], 10);
    addToTrack(t, 3, face(140, 100, 50));  // 20 px this frame: 0.6 * 10 + 0.4 * 20
    EXPECT_FLOAT_EQ(t.velocity[0], 14);
    EXPECT_NEAR(matchScore(t, 5, face(168, 100, 50)), 1.0f, 1e-5f);  // predicted 140 + 2 * 14
}

TEST(AddToTrack, BestQualityIsStrictlyLargest) {
    FaceTrack t;
    addToTrack(t, 3, face(0, 0, 100, 0.5f));  // quality 50
    addToTrack(t, 4, face(0, 0, 50, 1.0f));   // 50 again: not better
    addToTrack(t, 5, face(0, 0, 100, 0.6f));  // 60
    EXPECT_EQ(t.bestFrame, 5);
    EXPECT_FLOAT_EQ(t.bestQuality, 60);
    EXPECT_EQ(t.tags, (std::vector<int32_t>{7, 7, 7}));
}

TEST(LinkFrame, FollowsTwoFacesAndBridgesShortGaps) {
    TrackLinker linker = makeTrackLinker(30, 1920, 1080);
    ASSERT_EQ(linker.maxGap, 12);
    EXPECT_FLOAT_EQ(linker.missMinWidth, 60);
    // Two faces moving right; the second is missing on frames 3..13 and back on 14, 12 frames
    // after its last detection.
    for (int32_t f = 0; f < 15; f++) {
        std::vector<Detection> dets = {face(100 + 2 * f, 300, 80)};
        if (f < 3 || f == 14) dets.push_back(face(600 + 2 * f, 300, 80));
        std::vector<int32_t> got = linkFrame(linker, f, dets, true);
        EXPECT_EQ(got[0], 0) << f;
        if (dets.size() > 1) {
            EXPECT_EQ(got[1], 1) << f;
        }
    }
    // Now the first face is back 13 frames after its last detection: a new track.
    std::vector<int32_t> got = linkFrame(linker, 27, {face(154, 300, 80)}, true);
    EXPECT_EQ(got[0], 2);
    EXPECT_FALSE(linker.tracks[0].active);
    EXPECT_EQ(linker.tracks[1].frames, (std::vector<int32_t>{0, 1, 2, 14}));

    // At the end of the scan the broken track is stitched back onto the first one.
    ScanResult r;
    r.fps = 30;
    r.displayWidth = 1920, r.displayHeight = 1080;
    for (int32_t f = 0; f < 40; f++) r.frameTimes.push_back(f * 333333);
    r.tracks = std::move(linker.tracks);
    finishTracks(r);
    EXPECT_TRUE(r.tracks[2].dead);
    EXPECT_EQ(r.tracks[0].frames.size(), 16u);
    EXPECT_EQ(r.tracks[0].frames.back(), 27);
    EXPECT_FALSE(r.tracks[1].dead);
}

TEST(LinkFrame, AmbiguousDetectionGoesToNeitherTrack) {
    TrackLinker linker = makeTrackLinker(30, 640, 480);
    // Track 0: three detections at x 100; track 1: two detections at x 140 (from frame 1).
    linkFrame(linker, 0, {face(100, 200, 100)}, true);
    linkFrame(linker, 1, {face(100, 200, 100), face(140, 200, 100)}, true);
    linkFrame(linker, 2, {face(100, 200, 100), face(140, 200, 100)}, true);
    ASSERT_EQ(linker.tracks.size(), 2u);
    ASSERT_EQ(linker.tracks[0].frames.size(), 3u);
    ASSERT_EQ(linker.tracks[1].frames.size(), 2u);

    // Halfway between them both tracks score 0.667: too close to call.
    std::vector<int32_t> got = linkFrame(linker, 3, {face(120, 200, 100)}, true);
    ASSERT_EQ(got, (std::vector<int32_t>{2}));
    const FaceTrack& a = linker.tracks[0];
    const FaceTrack& b = linker.tracks[1];
    EXPECT_TRUE(a.ended && !a.active && a.resumable) << "three detections: may hand on its motion";
    EXPECT_TRUE(b.ended && !b.active && !b.resumable) << "two detections are too few";
    EXPECT_TRUE(linker.tracks[2].tentative && linker.tracks[2].active);
}

TEST(LinkFrame, ResumableTrackHandsOnItsMotion) {
    TrackLinker linker = makeTrackLinker(30, 640, 480);
    FaceTrack old = trackAt({0, 1, 2}, 100, 200, 100);
    old.velocity[0] = 5;
    old.active = 0;
    old.ended = 1;
    old.resumable = 1;
    linker.tracks.push_back(old);

    std::vector<int32_t> got = linkFrame(linker, 4, {face(110, 200, 100)}, true);
    ASSERT_EQ(got, (std::vector<int32_t>{1}));
    const FaceTrack& heir = linker.tracks[1];
    EXPECT_TRUE(heir.tentative);
    EXPECT_FLOAT_EQ(heir.velocity[0], 5);
    EXPECT_FALSE(linker.tracks[0].resumable);
}

TEST(LinkFrame, ActiveTrackMustFitAtLeastAsWellAsResumableOne) {
    // Resumable track at x 100; an active track at x 130 scores 0.5 for a face at 100, at 110 0.667.
    struct Case {
        float x;
        bool activeTakes;
    } cases[] = {{100, false}, {125, true}};
    for (const Case& c : cases) {
        TrackLinker linker = makeTrackLinker(30, 640, 480);
        FaceTrack old = trackAt({0, 1, 2}, 100, 200, 100);
        old.active = 0;
        old.resumable = 1;
        linker.tracks.push_back(old);
        linker.tracks.push_back(trackAt({2}, 130, 200, 100));

        std::vector<int32_t> got = linkFrame(linker, 3, {face(c.x, 200, 100)}, true);
        EXPECT_EQ(got[0], c.activeTakes ? 1 : 2) << c.x;
        if (!c.activeTakes) {
            EXPECT_TRUE(linker.tracks[2].tentative);
            EXPECT_FALSE(linker.tracks[0].resumable) << "no candidate: the new track inherits the motion";
        }
    }
}

TEST(LinkFrame, FailedTentativeTrackEndsOnlyWhenTheSearchWouldHaveFoundIt) {
    // A young tentative track missing on a frame: ended when that frame was searched
    // at every size, or when its box is wide enough for the first size alone.
    struct Case {
        bool allScales;
        float side;
        bool ends;
    } cases[] = {{true, 40, true}, {false, 40, false}, {false, 60, true}};
    for (const Case& c : cases) {
        TrackLinker linker = makeTrackLinker(30, 1920, 1080);  // missMinWidth 60
        linker.tracks.push_back(trackAt({0}, 500, 500, c.side));
        linker.tracks[0].tentative = 1;
        linkFrame(linker, 1, {}, c.allScales);
        EXPECT_EQ((bool)linker.tracks[0].ended, c.ends) << c.allScales << " " << c.side;
        EXPECT_EQ((bool)linker.tracks[0].active, !c.ends);
    }
}
