/*
 * Runs whole scans of sample videos and photos and checks what scanFile hands back: the sentence
 * of a refusal, frame times, segments, tracks, listed faces, thumbnails and the preview. Most
 * tests read their result through scanned(), which keeps one per path for the whole run, so a file
 * must be complete before it is first asked for. The refusal and cancel tests call scanFile
 * themselves, because they need their own JobControl or Failure. Two tests feed hand-made data to
 * makePhotoPreview and firstReviewFrame, and the last one saves a copy and scans that again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "base/job_control.h"
#include "base/sentences.h"
#include "save/save_job.h"
#include "scan/scan_job.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

// One finished scan. The two counters are copied out of the JobControl after scanFile returns,
// since that object does not outlive the call to scanned().
struct Scanned {
    bool ok = false;
    Failure failure;
    ScanOutput out;
    int32_t lastProgress = 0;
    int64_t lastDone = 0;
};

// Scans take seconds, so each file is scanned once for all the tests that read it.
static const Scanned& scanned(const std::string& path) {
    // Entries are never removed, so the returned references stay valid until the program ends. The
    // key is the path alone: a file rewritten under the same name would still give its first
    // result.
    static std::map<std::string, std::unique_ptr<Scanned>> cache;
    std::unique_ptr<Scanned>& slot = cache[path];
    if (!slot) {
        // The slot is filled before the scan runs, so a failed scan is remembered too and not
        // tried again.
        slot = std::make_unique<Scanned>();
        JobControl c;
        slot->ok = scanFile(path, c, slot->out, slot->failure);
        slot->lastProgress = c.jobProgress.load();
        slot->lastDone = c.jobDone.load();
    }
    return *slot;
}

static const Scanned& video(const char* name) { return scanned(sharedPath(std::string("testdata/videos/") + name)); }

// A point carried in a Box: the centre is in x1 and y1, and x2 and y2 are 0 and mean nothing.
static Box centreOf(Box b) { return {(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, 0, 0}; }

// The largest detection of the grid's first face.
static Box mainFace(const ScanResult& scan) {
    // Callers check first that a face is listed, since at(0) throws on an empty list. Of equally
    // large boxes the earliest is kept.
    Box best;
    float area = 0;
    for (const Box& b : scan.tracks[size_t(scan.faces.at(0).track)].boxes)
        if ((b.x2 - b.x1) * (b.y2 - b.y1) > area) {
            area = (b.x2 - b.x1) * (b.y2 - b.y1);
            best = b;
        }
    return best;
}

TEST(ScanVideo, RefusalsKeepTheProgramsSentence) {
    // A named pipe nobody writes to: opening it must neither wait nor read it.
    const std::string pipe = freshTempDir("scan_refusals") + "/pipe.mp4";
    // mkfifo fails if the name already exists, so the pipe needs a fresh directory.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Cases that leave call and code at their defaults are refused for what the file contains,
    // with no system call to blame. The directory and the pipe are reported as failed opens, with
    // EISDIR and EINVAL.
    struct Case {
        std::string path, sentence;
        std::string call = "";  // the failed call behind the sentence, if one failed
        int32_t code = 0;
    } cases[] = {
        {sharedPath("testdata/videos/notavideo.mp4"), kOpensWhichFiles},
        {sharedPath("testdata/videos/zero.mp4"), kOpensWhichFiles},
        {sharedPath("testdata/videos/no-such-file.mp4"), kFileCantBeFoundOrRead, "open", ENOENT},
        {sharedPath("testdata/videos"), kFileCantBeFoundOrRead, "open", EISDIR},
        {pipe, kFileCantBeFoundOrRead, "open", EINVAL},
        {sharedPath("testdata/videos/truncated.mp4"), kVideoIncomplete},
        {sharedPath("testdata/videos/truncated-nomoov.mp4"), kVideoHasNoIndex},
        {sharedPath("testdata/videos/truncated-inmoov.mp4"), kVideoIncomplete},
        {sharedPath("testdata/videos/big-5k.mp4"), kVideoTooBig},
    };
    for (const Case& c : cases) {
        JobControl counters;
        ScanOutput out;
        Failure failure;
        EXPECT_FALSE(scanFile(c.path, counters, out, failure)) << c.path;
        EXPECT_EQ(failure.sentence, c.sentence) << c.path;
        // A null call stands for no failed call and is compared as an empty string.
        EXPECT_EQ(failure.call ? failure.call : "", c.call) << c.path;
        EXPECT_EQ(failure.code, c.code) << c.path;
    }
}

TEST(ScanVideo, HamiltonFindsFacesWithThumbnailsAndCountsEveryFrame) {
    // The clip's first 4 s (its video stream copied), which keeps the test quick.
    const Scanned& s = video("hamilton-mp3.mp4");
    ASSERT_TRUE(s.ok) << s.failure.sentence;
    const ScanResult& scan = s.out.scan;
    EXPECT_EQ(scan.frameTimes.size(), 95u);
    EXPECT_EQ(s.lastDone, 95);
    EXPECT_LE(s.lastProgress, 999);
    EXPECT_EQ(scan.displayWidth, 640);
    EXPECT_EQ(scan.displayHeight, 360);
    EXPECT_EQ(s.out.videoNotes, kNoteSoundToAac);
    EXPECT_EQ(s.out.stats.framesSearched, 95);  // 29.97 fps: every frame is 33.4 ms after the last
    ASSERT_GE(scan.faces.size(), 2u);
    // There is one list of regions per frame, including frames where nothing is hidden.
    EXPECT_EQ(scan.regions.size(), 95u);
    // Thumbnails are compacted into grid order.
    for (size_t i = 0; i < scan.faces.size(); ++i) {
        const int32_t t = scan.faces[i].thumbnail;
        // A negative index marks a face without a thumbnail.
        if (t < 0) continue;
        ASSERT_LT(size_t(t), scan.thumbnails.size());
        EXPECT_EQ(scan.thumbnails[size_t(t)].size(), 36864u);
    }
    // The review opens on a frame of a listed face.
    const auto at = std::find(scan.frameTimes.begin(), scan.frameTimes.end(), s.out.previewStartTime);
    ASSERT_NE(at, scan.frameTimes.end());
    // The start time has to equal a frame's time exactly; its position is then the frame number
    // that tracks store.
    const int32_t first = int32_t(at - scan.frameTimes.begin());
    EXPECT_TRUE(std::any_of(scan.faces.begin(), scan.faces.end(), [&](const FaceItem& item) {
        const std::vector<int32_t>& frames = scan.tracks[size_t(item.track)].frames;
        return std::find(frames.begin(), frames.end(), first) != frames.end();
    }));
}

TEST(ScanVideo, HardCutStartsASegmentNoTrackCrosses) {
    const Scanned& s = video("scene-cut.mp4");
    ASSERT_TRUE(s.ok) << s.failure.sentence;
    const ScanResult& scan = s.out.scan;
    ASSERT_EQ(scan.frameTimes.size(), 150u);
    // The cut falls between frames 89 and 90, and everything from 90 to the end has to share one
    // segment.
    EXPECT_NE(scan.segments[89], scan.segments[90]);
    EXPECT_EQ(scan.segments[90], scan.segments[149]);
    ASSERT_FALSE(scan.faces.empty());
    for (size_t t = 0; t < scan.tracks.size(); ++t) {
        const FaceTrack& track = scan.tracks[t];
        if (track.dead) continue;
        // Both ends of a track must lie on the same side of the cut: one running from 80 to 95
        // gives true against false and fails.
        EXPECT_EQ(track.frames.front() < 90, track.frames.back() < 90) << "track " << t;
    }
    for (size_t f = 0; f < 150; ++f)
        for (const Region& r : scan.regions[f]) {
            const FaceTrack& track = scan.tracks[size_t(r.track)];
            // Regions are checked apart from detections, because one could reach over the cut even
            // if its track does not: a region in frame 92 of a track starting at 40 fails here.
            EXPECT_EQ(f < 90, track.frames.front() < 90) << "region of track " << r.track << " in frame " << f;
        }
}

// HDR gives a scene's tones fewer codes than SDR does, so its cuts change the coded
// luma less; the scan must still cut where it cuts the SDR original, whether white
// was placed at 100 nits or at BT.2408's 203.
TEST(ScanVideo, AnHdrVideoIsCutWhereItsSdrOriginalIs) {
    struct Case {
        const char* transfer;
        const char* whiteNits;
    };
    // arib-std-b67 is HLG and smpte2084 is PQ.
    const Case cases[] = {{"arib-std-b67", "100"}, {"arib-std-b67", "203"}, {"smpte2084", "203"}};
    const Scanned& sdr = video("scene-cut.mp4");
    ASSERT_TRUE(sdr.ok) << sdr.failure.sentence;
    const std::string dir = freshTempDir("scan_hdr_cut");
    for (const Case& c : cases) {
        // Transfer and white level are both in the name, so each clip gets its own entry in the
        // cache of scanned().
        const std::string clip = dir + "/" + c.transfer + "-" + c.whiteNits + ".mp4";
        // The clip goes through linear light in floating point, then into BT.2020 with the case's
        // transfer curve and white level as 10-bit HEVC. The word "made" is echoed when ffmpeg
        // succeeds; otherwise its error output ends up in the failure message.
        const std::string made = commandOutput(
            "ffmpeg -v error -nostdin -y -i " + shellQuoted(sharedPath("testdata/videos/scene-cut.mp4")) +
            " -an -vf zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020:t=" +
            c.transfer + ":m=bt2020nc:r=tv:npl=" + c.whiteNits +
            ",format=yuv420p10le -c:v libx265 -preset ultrafast -tag:v hvc1 -x265-params log-level=error "
            "-color_primaries bt2020 -color_trc " + c.transfer + " -colorspace bt2020nc " + shellQuoted(clip) +
            " 2>&1 && echo made");
        ASSERT_NE(made.find("made"), std::string::npos) << made;
        const Scanned& hdr = scanned(clip);
        ASSERT_TRUE(hdr.ok) << hdr.failure.sentence;
        // Comparing the whole vectors also requires the same number of frames.
        EXPECT_EQ(hdr.out.scan.segments, sdr.out.scan.segments) << c.transfer << ", white at " << c.whiteNits << " nits";
    }
}

TEST(ScanVideo, PortraitFileGivesTheUprightFace) {
    const Scanned& plain = video("signing.mp4");
    const Scanned& portrait = video("signing-portrait.mp4");
    ASSERT_TRUE(plain.ok) << plain.failure.sentence;
    ASSERT_TRUE(portrait.ok) << portrait.failure.sentence;
    EXPECT_EQ(plain.out.scan.frameTimes.size(), 77u);
    EXPECT_EQ(portrait.out.scan.frameTimes.size(), 77u);
    EXPECT_EQ(portrait.out.scan.rotation, 90);
    // Frame sizes describe the stored picture and display sizes the upright one, so a quarter turn
    // swaps them: the stored width of 480 becomes the display height.
    EXPECT_EQ(portrait.out.scan.frameWidth, 480);
    EXPECT_EQ(portrait.out.scan.displayWidth, 640);
    EXPECT_EQ(portrait.out.scan.displayHeight, 480);
    ASSERT_FALSE(plain.out.scan.faces.empty());
    ASSERT_FALSE(portrait.out.scan.faces.empty());
    // Shown upright the picture is the plain clip's, so the face is where it is there.
    const Box a = centreOf(mainFace(plain.out.scan)), b = centreOf(mainFace(portrait.out.scan));
    // This holds because boxes are in upright display coordinates; in stored coordinates the two
    // clips' axes would not match.
    EXPECT_NEAR(a.x1, b.x1, 24);
    EXPECT_NEAR(a.y1, b.y1, 24);
    // Taller than wide, as an upright face is.
    const Box face = mainFace(portrait.out.scan);
    EXPECT_GT(face.y2 - face.y1, face.x2 - face.x1);
}

TEST(ScanVideo, SidewaysClipHasTheTurnedPictureSize) {
    const Scanned& s = video("signing-rot90.mp4");
    ASSERT_TRUE(s.ok) << s.failure.sentence;
    EXPECT_EQ(s.out.scan.rotation, 90);
    EXPECT_EQ(s.out.scan.frameWidth, 640);
    EXPECT_EQ(s.out.scan.frameHeight, 480);
    EXPECT_EQ(s.out.scan.displayWidth, 480);
    EXPECT_EQ(s.out.scan.displayHeight, 640);
    EXPECT_EQ(s.out.scan.frameTimes.size(), 77u);
}

TEST(ScanVideo, CancelReturnsFalseWithoutAMessage) {
    JobControl c;
    // Set before the scan starts, so the result does not depend on timing.
    c.jobCancel = true;
    ScanOutput out;
    // The old sentence must be cleared: an empty one is how a caller tells a cancelled scan from a
    // failed one.
    Failure failure{"stale"};
    EXPECT_FALSE(scanFile(sharedPath("testdata/videos/signing.mp4"), c, out, failure));
    EXPECT_EQ(failure.sentence, "");
}

TEST(ScanPhoto, EveryFaceIsItsOwnTrackWithAPreview) {
    const Scanned& s = scanned(sharedPath("testdata/photos/two_people.jpg"));
    ASSERT_TRUE(s.ok) << s.failure.sentence;
    const ScanResult& scan = s.out.scan;
    EXPECT_TRUE(scan.isPhoto);
    EXPECT_EQ(scan.frameTimes, std::vector<int64_t>{0});
    EXPECT_EQ(scan.faces.size(), 2u);
    ASSERT_EQ(scan.regions.size(), 1u);
    EXPECT_EQ(scan.regions[0].size(), 2u);
    EXPECT_EQ(scan.thumbnails.size(), 2u);
    EXPECT_EQ(s.out.previewWidth, 1126);
    EXPECT_EQ(s.out.previewHeight, 661);
    // A photo of this size is not scaled, so the preview equals the photo byte for byte.
    EXPECT_EQ(s.out.previewPixels, s.out.photo.pixels);
}

TEST(PhotoPreview, LargePhotosShrinkByRoundedMeans) {
    RgbImage photo{3200, 3, std::vector<uint8_t>(3200 * 3 * 4)};
    // Alpha is 255 throughout, and colour is 0 in even columns and 101 in odd ones. As 3200 is
    // even, all three rows are alike.
    for (size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = uint8_t(i % 4 == 3 ? 255 : (i / 4) % 2 * 101);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> pixels;
    makePhotoPreview(photo, w, h, pixels);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 2);  // round(1.5) away from zero
    ASSERT_EQ(pixels.size(), 1600u * 2 * 4);
    // Row 0 covers source row 0, row 1 rows 1 and 2; each pixel two columns: (0 + 101 + 1) / 2 = 51.
    EXPECT_EQ(pixels[0], 51);
    EXPECT_EQ(pixels[3], 255);
    // Row 1 averages four samples, two columns by two rows: (0 + 101 + 0 + 101 + 2) / 4 = 51.
    EXPECT_EQ(pixels[(1600 + 7) * 4 + 2], 51);
}

TEST(FirstReviewFrame, ListedFacesOutvoteOthers) {
    ScanResult scan;
    scan.frameTimes = {0, 1, 2, 3, 4};
    scan.tracks.resize(3);
    scan.tracks[0].frames = {0, 1, 2};  // not listed, frame 1 has two of them
    scan.tracks[1].frames = {1, 3};
    scan.tracks[2].frames = {2, 4};     // listed
    scan.faces.push_back(FaceItem{2});
    // Frame 1 shows two faces, but neither is listed; frame 2 shows the listed one and another.
    EXPECT_EQ(firstReviewFrame(scan), 2);
    scan.faces.clear();
    // With nothing listed, frames 1 and 2 both show two faces, and the earlier one wins.
    EXPECT_EQ(firstReviewFrame(scan), 1);
    scan.tracks[0].dead = scan.tracks[1].dead = scan.tracks[2].dead = 1;
    // Dead tracks do not count, which leaves no candidate and gives frame 0.
    EXPECT_EQ(firstReviewFrame(scan), 0);
}

// What the detector still finds inside the regions a save hid, frame by frame.
static int64_t refoundInRegions(const ScanResult& original, const ScanResult& copy) {
    int64_t refound = 0;
    for (const FaceTrack& track : copy.tracks) {
        if (track.dead) continue;
        for (size_t i = 0; i < track.frames.size(); ++i) {
            const size_t f = size_t(track.frames[i]);
            // Frames are matched by number, which makes sense as long as the copy keeps the
            // original's frame count; the caller checks that.
            if (f >= original.regions.size()) continue;
            const Box c = centreOf(track.boxes[i]);
            // A centre on the edge of a box does not count, and one inside two overlapping regions
            // counts twice.
            for (const Region& r : original.regions[f])
                if (c.x1 > r.box.x1 && c.x1 < r.box.x2 && c.y1 > r.box.y1 && c.y1 < r.box.y2) ++refound;
        }
    }
    return refound;
}

TEST(HiddenCopy, BlackBoxedFacesAreNotFoundAgain) {
    const std::string dir = freshTempDir("scan_refind");
    for (const char* name : {"videos/signing.mp4", "photos/two_people.jpg"}) {
        SCOPED_TRACE(name);
        const std::string source = sharedPath(std::string("testdata/") + name);
        const Scanned& original = scanned(source);
        ASSERT_TRUE(original.ok) << original.failure.sentence;
        ASSERT_FALSE(original.out.scan.faces.empty());
        const std::string target = dir + (original.out.scan.isPhoto ? "/copy.png" : "/copy.mp4");
        SaveRequest request{source, target, {}, {}, Effect::BlackBox, original.out.scan.isPhoto != 0};
        JobControl c;
        Failure failure;
        ASSERT_TRUE(saveCopy(request, original.out.scan, original.out.photo, c, failure)) << failure.sentence;
        // The copy must be saved before this call, since scanned() would hold on to the result of
        // an earlier scan of that path.
        const Scanned& copy = scanned(target);
        ASSERT_TRUE(copy.ok) << copy.failure.sentence;
        EXPECT_EQ(copy.out.scan.frameTimes.size(), original.out.scan.frameTimes.size());
        // This looks at every live track, listed or not, but within the hidden regions; the next
        // check covers the whole picture for listed faces.
        EXPECT_EQ(refoundInRegions(original.out.scan, copy.out.scan), 0);
        EXPECT_TRUE(copy.out.scan.faces.empty());
    }
}
