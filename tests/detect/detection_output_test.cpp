// From head maps to face records: anchor decoding, scores, the stable sort, suppression
// with its exact overlap rule, truncation, and the record buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detect/detection_output.h"
#include "detect/face_detect.h"

// [SECTION] overlap and suppression

TEST(BoxOverlap, FollowsTheIntersectionOverUnionRule) {
    struct Case {
        float a[4], b[4], want;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0f},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0.0f},   // touching along an edge
        {{0, 0, 10, 10}, {0, 10, 10, 20}, 0.0f},   //
        {{0, 0, 10, 10}, {11, 0, 20, 10}, 0.0f},   // apart
        {{0, 0, 29, 1}, {11, 0, 40, 1}, 0.45f},    // 18 / 40
        {{0, 0, 10, 10}, {5, 0, 15, 10}, 50.0f / 150.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxOverlap(c.a, c.b), c.want) << c.b[0];
        EXPECT_EQ(boxOverlap(c.b, c.a), c.want) << c.b[0];
    }
}

static Candidate candidate(float score, float x1, float y1, float x2, float y2) {
    Candidate c;
    c.score = score;
    c.box[0] = x1, c.box[1] = y1, c.box[2] = x2, c.box[3] = y2;
    return c;
}

TEST(SuppressCandidates, KeepsOverlapOfExactly045AndDropsAbove) {
    // 18 / 40 is exactly 0.45 in float arithmetic; 4501 / 10000 is just above.
    const std::vector<Candidate> atLimit = {candidate(0.9f, 0, 0, 29, 1), candidate(0.8f, 11, 0, 40, 1)};
    EXPECT_EQ(suppressCandidates(atLimit, 0.45f, 512).size(), 2u);
    const std::vector<Candidate> above = {candidate(0.9f, 0, 0, 7250, 1), candidate(0.8f, 2749, 0, 10000, 1)};
    ASSERT_FLOAT_EQ(boxOverlap(above[0].box, above[1].box), 0.4501f);
    const std::vector<RawFace> kept = suppressCandidates(above, 0.45f, 512);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].score, 0.9f);
}

TEST(SuppressCandidates, ComparesWithKeptFacesOnlyAndCapsTheCount) {
    // B overlaps A by 7/13 and is dropped; C overlaps B by 7/13 too but A by only 1/4,
    // and B was not kept, so C stays.
    const std::vector<Candidate> chain = {candidate(0.9f, 0, 0, 10, 10), candidate(0.8f, 3, 0, 13, 10),
                                          candidate(0.7f, 6, 0, 16, 10)};
    const std::vector<RawFace> kept = suppressCandidates(chain, 0.45f, 512);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].score, 0.7f);

    std::vector<Candidate> many;
    for (int i = 0; i < 600; i++) many.push_back(candidate(0.5f, i * 20.0f, 0, i * 20.0f + 10, 10));
    EXPECT_EQ(suppressCandidates(many, 0.45f, 512).size(), 512u);
}

// [SECTION] scores, order and truncation

// Concatenated outputs for n anchors: class and objectness values are probabilities.
struct Outputs {
    Blob classes, boxes, landmarks, objectness;
};

static Outputs outputsFor(const std::vector<float>& classes, const std::vector<float>& objectness) {
    Outputs o;
    const int n = int(classes.size());
    createBlob(o.classes, 1, 1, n);
    createBlob(o.objectness, 1, 1, n);
    createBlob(o.boxes, 1, 1, 4 * n);
    createBlob(o.landmarks, 1, 1, 10 * n);
    for (int i = 0; i < n; i++) {
        o.classes.data[i] = classes[i];
        o.objectness.data[i] = objectness[i];
        // Far-apart boxes 10 wide whose x1 is the anchor index x 100.
        o.boxes.data[4 * i] = i * 100.0f;
        o.boxes.data[4 * i + 2] = i * 100.0f + 10;
        o.boxes.data[4 * i + 3] = 10;
    }
    return o;
}

static std::vector<RawFace> run(const Outputs& o, int topK = 1000) {
    return detectionOutput(o.classes, o.boxes, o.landmarks, o.objectness, 0.45f, 0.2f, topK, 512);
}

TEST(DetectionOutput, SortsByScoreKeepingAnchorOrderForEqualScores) {
    // Scores sqrt(c x o): anchor 0: 0.3, 1: 0.6, 2: 0.3 (equal to 0), 3: 0.6 (equal to 1).
    const Outputs o = outputsFor({0.09f, 0.36f, 0.3f, 0.6f}, {1.0f, 1.0f, 0.3f, 0.6f});
    const std::vector<RawFace> faces = run(o);
    ASSERT_EQ(faces.size(), 4u);
    const int anchors[] = {1, 3, 0, 2};
    for (int i = 0; i < 4; i++) EXPECT_EQ(faces[i].x, anchors[i] * 100) << i;
    EXPECT_EQ(faces[0].score, faces[1].score);
    EXPECT_EQ(faces[2].score, faces[3].score);
}

TEST(DetectionOutput, ScoreThresholdIsInclusiveAndTopKCutsBeforeSuppression) {
    // sqrt(0.04) is exactly 0.2f in float; 0.039 scores below it.
    const Outputs o = outputsFor({0.04f, 0.039f, 0.0f}, {1.0f, 1.0f, 1.0f});
    const std::vector<RawFace> faces = run(o);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].x, 0);
    EXPECT_TRUE(run(outputsFor({0.01f, 0.0f}, {1.0f, 1.0f})).empty());
    EXPECT_EQ(run(outputsFor({0.5f, 0.6f, 0.7f}, {1.0f, 1.0f, 1.0f}), 2).size(), 2u);
}

TEST(DetectionOutput, TruncatesTowardZeroAndWidthIsTheTruncatedDifference) {
    Outputs o = outputsFor({0.81f}, {1.0f});
    const float box[4] = {-3.7f, 2.2f, 10.5f, 8.9f};
    std::copy_n(box, 4, o.boxes.data.data());
    o.landmarks.data[0] = -1.5f;
    o.landmarks.data[9] = 7.99f;
    const std::vector<RawFace> faces = run(o);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].x, -3);
    EXPECT_EQ(faces[0].y, 2);
    EXPECT_EQ(faces[0].w, 14);  // trunc(14.2), not 10 - (-3)
    EXPECT_EQ(faces[0].h, 6);
    EXPECT_EQ(faces[0].landmarks[0], -1);
    EXPECT_EQ(faces[0].landmarks[9], 7);
}

// [SECTION] decoding the head maps

TEST(DecodeHeads, DecodesAgainstCellCornersAndConcatenatesByStride) {
    // A 64 x 32 padded picture: maps of 4 x 8, 2 x 4 and 1 x 2 cells.
    HeadOutputs h;
    for (int level = 0; level < 3; level++) {
        const int rows = 4 >> level, cols = 8 >> level;
        createBlob(h.classes[level], rows, cols, 1);
        createBlob(h.boxes[level], rows, cols, 4);
        createBlob(h.landmarks[level], rows, cols, 10);
        createBlob(h.objectness[level], rows, cols, 1);
    }
    // Stride 16, cell (1, 2): prior (32, 16); anchor 32 + 1 x 4 + 2 = 38.
    float* box = pixelAt(h.boxes[1], 1, 2);
    box[0] = 0.5f, box[1] = -0.25f, box[2] = 0.0f, box[3] = std::log(2.0f);
    float* marks = pixelAt(h.landmarks[1], 1, 2);
    marks[0] = 0.25f, marks[1] = 1.0f, marks[9] = -0.5f;
    pixelAt(h.classes[1], 1, 2)[0] = 100.0f;
    pixelAt(h.objectness[1], 1, 2)[0] = -100.0f;
    pixelAt(h.classes[2], 0, 1)[0] = 2.0f;  // the last anchor, 41

    Blob out[4];
    decodeHeads(h, out);
    const int anchors = 32 + 8 + 2;
    EXPECT_EQ(out[0].channels, anchors);
    EXPECT_EQ(out[1].channels, 4 * anchors);
    EXPECT_EQ(out[2].channels, 10 * anchors);
    EXPECT_EQ(out[3].channels, anchors);

    const float* b = out[1].data.data() + 4 * 38;
    EXPECT_FLOAT_EQ(b[0], 32.0f);  // cx 40, half width 8
    EXPECT_FLOAT_EQ(b[1], -4.0f);  // cy 12, half height 16
    EXPECT_FLOAT_EQ(b[2], 48.0f);
    EXPECT_FLOAT_EQ(b[3], 28.0f);
    const float* l = out[2].data.data() + 10 * 38;
    EXPECT_FLOAT_EQ(l[0], 36.0f);
    EXPECT_FLOAT_EQ(l[1], 32.0f);
    EXPECT_FLOAT_EQ(l[9], 8.0f);
    // A zeroed cell decodes to a stride-sized box around its corner: anchor 0 at (0, 0).
    EXPECT_FLOAT_EQ(out[1].data[0], -4.0f);
    EXPECT_FLOAT_EQ(out[1].data[3], 4.0f);

    EXPECT_FLOAT_EQ(out[0].data[0], 0.5f);
    EXPECT_FLOAT_EQ(out[0].data[38], 1.0f);
    // Clamped at -88.37626 before the exponential, so the result is tiny but not zero.
    EXPECT_GT(out[3].data[38], 0.0f);
    EXPECT_LT(out[3].data[38], 1e-37f);
    EXPECT_FLOAT_EQ(out[0].data[41], 1.0f / (1.0f + std::exp(-2.0f)));
}

// [SECTION] the record buffer

TEST(WriteFaceRecords, TruncatesScoresKeepsValue15AndCapsAt1024) {
    std::vector<unsigned char> buffer(kResultBufferBytes, 0xAB);
    std::vector<RawFace> faces(2);
    faces[0].score = 0.999f;
    faces[0].x = -3;
    faces[0].w = 70000;  // stored as its low 16 bits
    faces[0].landmarks[9] = 12;
    faces[1].score = 0.505f;
    writeFaceRecords(buffer.data(), faces);
    const int* result = reinterpret_cast<const int*>(buffer.data());
    ASSERT_EQ(*result, 2);
    const FaceRecord first = faceRecordAt(result, 0), second = faceRecordAt(result, 1);
    EXPECT_EQ(first.score, 99);
    EXPECT_EQ(first.x, -3);
    EXPECT_EQ(first.w, int16_t(70000 - 65536));
    EXPECT_EQ(first.landmarks[9], 12);
    EXPECT_EQ(first.unused, int16_t(0xABAB));
    EXPECT_EQ(second.score, 50);
    EXPECT_EQ(buffer[4 + 32 * 2], 0xAB);  // past the count, untouched

    std::vector<RawFace> many(1100);
    writeFaceRecords(buffer.data(), many);
    EXPECT_EQ(*result, kMaxFaceRecords);
    EXPECT_EQ(buffer[4 + 32 * 1024], 0xAB);
}
