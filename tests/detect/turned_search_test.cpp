#include "detect/turned_search.h"

#include <gtest/gtest.h>

#include "base/box.h"
#include "detect/merge_detections.h"
#include "detect/picture_detect.h"
#include "detect/picture_scale.h"
#include "media/photo.h"
#include "tests/support/paths.h"

TEST(TurnPicture, QuarterTurnsEachWayAndBack) {
    // 3 x 2 pixels whose blue byte numbers them row by row.
    std::vector<uint8_t> picture(3 * 2 * 3);
    for (uint8_t i = 0; i < 6; i++) picture[3 * i] = i, picture[3 * i + 1] = 100 + i, picture[3 * i + 2] = 200 + i;
    struct Case {
        int32_t turn;
        std::vector<uint8_t> blues;  // the 2 x 3 result, row by row
    } cases[] = {
        {90, {3, 0, 4, 1, 5, 2}},   // the bottom-left pixel comes to the top left
        {270, {2, 5, 1, 4, 0, 3}},  // the top-right pixel comes to the top left
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> turned, back;
        turnPicture(picture.data(), 3, 2, c.turn, turned);
        ASSERT_EQ(turned.size(), picture.size());
        for (size_t i = 0; i < 6; i++) {
            EXPECT_EQ(turned[3 * i], c.blues[i]) << c.turn << " pixel " << i;
            EXPECT_EQ(turned[3 * i + 2], 200 + c.blues[i]);
        }
        turnPicture(turned.data(), 2, 3, 360 - c.turn, back);
        EXPECT_EQ(back, picture);
    }
}

TEST(TurnedSearch, AFaceLyingOnItsSideIsFoundWhereItIsWithTheTurnThatShowsItUpright) {
    RgbImage photo;
    Failure failure;
    ASSERT_TRUE(loadPhoto(sharedPath("testdata/photos/obama.jpg"), photo, failure)) << failure.sentence;
    // The portrait at 640 on its longer side; its face is found upright here.
    std::vector<uint8_t> upright;
    const int32_t w = 512, h = 640;
    resizeToBgr(photo, w, h, upright);
    std::vector<Detection> seen;
    collectFaces(upright.data(), w, h, w * 3, 1.0f, false, false, seen);
    ASSERT_EQ(seen.size(), 1u);
    const Detection face = seen[0];

    // The picture lies on its side; the face is found where it lies, here searched
    // at a scale of 0.5 of the full-size picture.
    struct Case {
        int32_t lying;  // clockwise turn that laid the picture down
        int32_t turn;   // the turn that shows the face upright again
        Box where;      // the face's box in the lying picture
    } cases[] = {
        {90, 270, Box{float(h) - face.y2, face.x1, float(h) - face.y1, face.x2}},
        {270, 90, Box{face.y1, float(w) - face.x2, face.y2, float(w) - face.x1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lying);
        std::vector<uint8_t> lying;
        turnPicture(upright.data(), w, h, c.lying, lying);
        std::vector<Detection> faces;
        collectTurnedFaces(lying.data(), h, w, 0.5f, true, faces);
        // Turned back, the picture is the upright one again, pixel for pixel; turned
        // the other way, the face is upside down, where the network finds it less sure.
        faces = mergeDetections(faces);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].turn, c.turn);
        EXPECT_GE(faces[0].score, 0.8f);
        EXPECT_NEAR(faces[0].x1, c.where.x1 / 0.5f, 2);
        EXPECT_NEAR(faces[0].y1, c.where.y1 / 0.5f, 2);
        EXPECT_NEAR(faces[0].x2, c.where.x2 / 0.5f, 2);
        EXPECT_NEAR(faces[0].y2, c.where.y2 / 0.5f, 2);
    }
}
