// Faces lying on their side, end to end: the shared signing clip and a shared photo
// with their pixels turned a quarter turn each way by the ffmpeg tool (no rotation
// tag), and the clip shown turned by its display matrix, scanned, and the clips
// saved with every effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/job_control.h"
#include "media/photo.h"
#include "save/save_job.h"
#include "scan/scan_job.h"
#include "tests/support/paths.h"

namespace {

// transpose=1 turns the picture clockwise, transpose=2 counter-clockwise.
struct Turn {
    const char* name;
    const char* filter;
};
const Turn kTurns[] = {{"clockwise", "transpose=1"}, {"counter-clockwise", "transpose=2"}};
// A phone's file: the pixels upright, a display matrix turning them clockwise.
const Turn kTagged = {"clockwise by its display matrix", "transpose=1"};

// Videos at quality 20: at that quality the upright search takes the signer's hands,
// turned counter-clockwise, for a face in a few frames.
std::string turnedCopy(const std::string& source, const Turn& turn, const std::string& target) {
    const bool video = target.size() > 4 && target.compare(target.size() - 4, 4, ".mp4") == 0;
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + source + "' -vf " + turn.filter +
                                (video ? " -c:v libx264 -crf 20" : "") + " -metadata:s:v:0 rotate=0 '" + target + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return target;
}

// The upright box (x1, y1, x2, y2) of a width x height picture after the turn.
Box turnedBox(const Box& b, const Turn& turn, float width, float height) {
    if (std::string(turn.filter) == "transpose=1") return Box{height - b.y2, b.x1, height - b.y1, b.x2};
    return Box{b.y1, width - b.x2, b.y2, width - b.x1};
}

bool overlaps(const Box& a, const Box& b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; }

// Every frame's luma as the ffmpeg tool decodes and shows it (turned by a display matrix).
std::vector<std::vector<uint8_t>> lumaFrames(const std::string& path, int32_t width, int32_t height) {
    std::vector<std::vector<uint8_t>> frames;
    FILE* pipe = popen(("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt gray -").c_str(), "r");
    if (!pipe) return frames;
    std::vector<uint8_t> frame(size_t(width) * size_t(height));
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) frames.push_back(frame);
    pclose(pipe);
    return frames;
}

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width, const Box& r) {
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = int32_t(r.y1); y < int32_t(r.y2); y++)
        for (int32_t x = int32_t(r.x1); x < int32_t(r.x2); x++, n++)
            sum += std::abs(int(a[size_t(y) * width + x]) - int(b[size_t(y) * width + x]));
    return n ? sum / double(n) : 0;
}

// Mean absolute difference of two RGBA thumbnails.
double thumbnailDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size() / 4 * 3);
}

// The thumbnail turned clockwise by quarter turns, as a person would turn their head.
std::vector<uint8_t> turnedThumbnail(const std::vector<uint8_t>& t, int quarters) {
    std::vector<uint8_t> out = t;
    for (int q = 0; q < quarters; q++) {
        const std::vector<uint8_t> from = out;
        for (int32_t r = 0; r < ThumbnailSide; r++)
            for (int32_t c = 0; c < ThumbnailSide; c++)
                for (int k = 0; k < 4; k++)
                    out[size_t(r * ThumbnailSide + c) * 4 + k] =
                        from[size_t((ThumbnailSide - 1 - c) * ThumbnailSide + r) * 4 + k];
    }
    return out;
}

// The listed face's thumbnail looks like the upright one, and unlike it turned.
void expectUprightThumbnail(const ScanOutput& turned, const ScanOutput& upright) {
    ASSERT_EQ(turned.scan.thumbnails.size(), 1u);
    ASSERT_FALSE(upright.scan.thumbnails.empty());
    const std::vector<uint8_t>& face = turned.scan.thumbnails[0];
    const std::vector<uint8_t>& reference = upright.scan.thumbnails[size_t(upright.scan.faces[0].thumbnail)];
    const double same = thumbnailDifference(face, reference);
    for (int quarters = 1; quarters < 4; quarters++)
        EXPECT_LT(same * 1.5, thumbnailDifference(turnedThumbnail(face, quarters), reference)) << quarters;
}

ScanOutput scan(const std::string& path, bool& ok) {
    ScanOutput out;
    JobControl job;
    Failure failure;
    ok = scanFile(path, job, out, failure);
    EXPECT_TRUE(ok) << path << ": " << failure.sentence;
    return out;
}

}  // namespace

TEST(Sideways, ATurnedVideoListsTheFaceOnceAndHidesItInEveryFrameWithEveryEffect) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("sideways_video");
    bool ok = false;
    const ScanOutput upright = scan(source, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(upright.scan.faces.size(), 1u);
    // Where the signer's face stays all through the clip, upright (640 x 480).
    const Box face{300, 90, 340, 150};

    for (const Turn* t : {&kTurns[0], &kTurns[1], &kTagged}) {
        const Turn& turn = *t;
        SCOPED_TRACE(turn.name);
        const bool tagged = t == &kTagged;
        const std::string path = tagged ? sharedPath("testdata/videos/signing-rot90.mp4")
                                        : turnedCopy(source, turn, dir + "/" + turn.name + ".mp4");
        const ScanOutput turned = scan(path, ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(turned.scan.rotation, tagged ? 90 : 0);
        ASSERT_EQ(turned.scan.displayWidth, 480);
        const Box where = turnedBox(face, turn, 640, 480);

        // One face listed, the signer's; the hands are no face.
        ASSERT_EQ(turned.scan.faces.size(), 1u);
        const FaceItem& item = turned.scan.faces[0];
        EXPECT_GE(item.count, 20);
        for (const Box& b : turned.scan.tracks[size_t(item.track)].boxes) EXPECT_TRUE(overlaps(b, where));
        expectUprightThumbnail(turned, upright);

        const std::vector<std::vector<uint8_t>> before = lumaFrames(path, 480, 640);
        ASSERT_EQ(before.size(), 77u);
        for (Effect effect : {Effect::Blur, Effect::Pixelate, Effect::BlackBox}) {
            SCOPED_TRACE(int(effect));
            SaveRequest request{path, dir + "/hidden.mp4", {}, {}, effect, false};
            JobControl job;
            Failure failure;
            ASSERT_TRUE(saveCopy(request, turned.scan, RgbImage{}, job, failure)) << failure.sentence;
            const std::vector<std::vector<uint8_t>> after = lumaFrames(request.targetPath, 480, 640);
            ASSERT_EQ(after.size(), before.size());
            // Re-encoding alone changes a face by about 2 levels; hiding it by 9 or more.
            for (size_t f = 0; f < after.size(); f++)
                EXPECT_GT(meanDifference(before[f], after[f], 480, where), 5) << "frame " << f;
        }
    }
}

TEST(Sideways, ATurnedPhotoListsItsFaceOnceWithAnUprightThumbnail) {
    const std::string source = sharedPath("testdata/photos/obama.jpg");
    const std::string dir = freshTempDir("sideways_photo");
    bool ok = false;
    const ScanOutput upright = scan(source, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(upright.scan.faces.size(), 1u);
    const Box face = upright.scan.tracks[size_t(upright.scan.faces[0].track)].boxes[0];
    const float width = float(upright.scan.displayWidth), height = float(upright.scan.displayHeight);

    for (const Turn& turn : kTurns) {
        SCOPED_TRACE(turn.name);
        const ScanOutput turned = scan(turnedCopy(source, turn, dir + "/" + turn.name + ".png"), ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(turned.scan.faces.size(), 1u);
        const Box found = turned.scan.tracks[size_t(turned.scan.faces[0].track)].boxes[0];
        const Box expected = turnedBox(face, turn, width, height);
        // The box lies sideways over the face: same centre, within a tenth of its size.
        const float tolerance = 0.1f * (face.y2 - face.y1);
        EXPECT_NEAR((found.x1 + found.x2) / 2, (expected.x1 + expected.x2) / 2, tolerance);
        EXPECT_NEAR((found.y1 + found.y2) / 2, (expected.y1 + expected.y2) / 2, tolerance);
        expectUprightThumbnail(turned, upright);
    }
}
