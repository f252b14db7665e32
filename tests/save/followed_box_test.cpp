#include <gtest/gtest.h>

#include "follow/follow_video.h"
#include "save/save_job.h"
#include "tests/support/decoded_video.h"
#include "tests/support/paths.h"
#include "track/user_box.h"

// The signer's face, drawn as a box on frame 38 by a user whose scan missed
// it, is followed between frames 15 and 60 and saved: the copy hides the face
// in every frame the box covers and leaves it exactly as the source elsewhere.
TEST(SaveVideo, FollowedBoxHidesTheFaceInEveryFrameItCovers) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("save_followed_box");
    DecodedVideo original;
    Failure failure;
    ASSERT_TRUE(decodeVideo(source, original, failure)) << failure.sentence;
    const int32_t n = (int32_t)original.times.size();
    ASSERT_EQ(n, 77);

    // A scan that found no face at all.
    ScanResult scan;
    scan.frameWidth = scan.displayWidth = original.width;
    scan.frameHeight = scan.displayHeight = original.height;
    scan.fps = original.info.fps;
    scan.frameTimes = original.times;
    scan.segments.assign(size_t(n), 0);
    scan.regions.resize(size_t(n));

    const Box face{290, 70, 355, 159};
    UserBox box;
    const FollowSpan span = placeAnchor(box, 38, face, n);
    ASSERT_EQ(span.from, -1);
    FollowRequest request{source, box.anchors[0], 15, 60};
    FollowResult followed;
    JobControl follow;
    ASSERT_TRUE(followVideo(request, scan, follow, followed, failure)) << failure.sentence;
    box.anchors[0].forward = std::move(followed.forward);
    box.anchors[0].backward = std::move(followed.backward);
    rebuildBoxes(box, n);
    ASSERT_EQ(box.firstFrame, 16);
    ASSERT_EQ(box.boxes.size(), 44u) << "frames 16 to 59";

    SaveRequest hidden{source, dir + "/hidden.mp4", {}, drawnBoxes({box}), Effect::BlackBox, false};
    SaveRequest plain{source, dir + "/plain.mp4", {}, {}, Effect::BlackBox, false};
    for (SaveRequest* r : {&hidden, &plain}) {
        JobControl c;
        ASSERT_TRUE(saveCopy(*r, scan, RgbImage{}, c, failure)) << failure.sentence;
    }
    DecodedVideo a, b;
    ASSERT_TRUE(decodeVideo(hidden.targetPath, a, failure)) << failure.sentence;
    ASSERT_TRUE(decodeVideo(plain.targetPath, b, failure)) << failure.sentence;
    ASSERT_EQ(a.luma.size(), size_t(n));
    ASSERT_EQ(b.luma.size(), size_t(n));

    const Box around{face.x1 - 24, face.y1 - 24, face.x2 + 24, face.y2 + 24};
    for (int32_t f = 0; f < n; f++) {
        SCOPED_TRACE("frame " + std::to_string(f));
        if (const Box* at = boxAtFrame(box, f)) {
            const Box inner{at->x1 + 3, at->y1 + 3, at->x2 - 3, at->y2 - 3};
            EXPECT_LT(meanLuma(a, size_t(f), inner), 20);
            EXPECT_GT(meanLuma(b, size_t(f), inner), 60) << "the face is there in the plain copy";
        } else {
            // The encoder spends its bits a little differently near a box in
            // the frames around, so the copies may differ by a level or two; a
            // hidden face differs by tens.
            EXPECT_LT(meanDifference(a, b, size_t(f), around, {}), 3);
        }
    }
}
