#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/job_control.h"
#include "base/run_job.h"
#include "base/sentences.h"
#include "media/photo.h"
#include "save/save_job.h"
#include "tests/support/allocations.h"
#include "tests/support/decoded_video.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

static std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scan result for a video with one region (track 0) in every frame, as a scan
// that found one still face would leave it.
static ScanResult oneRegionScan(const std::string& path, Box region) {
    DecodedVideo video;
    Failure failure;
    EXPECT_TRUE(decodeVideo(path, video, failure)) << failure.sentence;
    ScanResult scan;
    scan.frameWidth = video.info.width;
    scan.frameHeight = video.info.height;
    scan.rotation = video.info.rotation;
    const bool sideways = scan.rotation == 90 || scan.rotation == 270;
    scan.displayWidth = sideways ? scan.frameHeight : scan.frameWidth;
    scan.displayHeight = sideways ? scan.frameWidth : scan.frameHeight;
    scan.fps = video.info.fps;
    scan.frameTimes = video.times;
    scan.segments.assign(video.times.size(), 0);
    scan.tracks.resize(1);
    scan.regions.assign(video.times.size(), std::vector<Region>{Region{region, 0}});
    return scan;
}

static Box grown(Box b, float by) { return {b.x1 - by, b.y1 - by, b.x2 + by, b.y2 + by}; }
static Box shrunk(Box b, float by) { return grown(b, -by); }

TEST(SaveVideo, HidesRegionsAndDrawnBoxesAndKeepsEverythingElse) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("save_video_regions");
    const Box region{240, 120, 400, 300};
    const ScanResult scan = oneRegionScan(source, region);
    ASSERT_EQ(scan.frameTimes.size(), 77u);

    // A drawn box present in frames 10 to 14 only; it is hidden enlarged 1.2 times.
    Drawn drawn{10, std::vector<Box>(5, Box{40, 300, 140, 400})};
    const Box drawnHidden{30, 290, 150, 410};

    SaveRequest hidden{source, dir + "/hidden.mp4", {0}, {drawn}, Effect::BlackBox, false};
    SaveRequest plain{source, dir + "/plain.mp4", {1}, {}, Effect::BlackBox, false};
    for (SaveRequest* request : {&hidden, &plain}) {
        JobControl c;
        Failure failure;
        ASSERT_TRUE(saveCopy(*request, scan, RgbImage{}, c, failure)) << failure.sentence;
        EXPECT_EQ(c.jobDone.load(), 77);
        EXPECT_EQ(c.jobTotal.load(), 77);
        EXPECT_LE(c.jobProgress.load(), 999);
        EXPECT_FALSE(fs::exists(request->targetPath + ".part"));
    }

    DecodedVideo a, b;
    Failure failure;
    ASSERT_TRUE(decodeVideo(hidden.targetPath, a, failure)) << failure.sentence;
    ASSERT_TRUE(decodeVideo(plain.targetPath, b, failure)) << failure.sentence;
    ASSERT_EQ(a.luma.size(), 77u);
    ASSERT_EQ(b.luma.size(), 77u);
    EXPECT_EQ(a.info.audioCodec, "aac");
    EXPECT_EQ(b.info.audioCodec, "aac");

    for (size_t f = 0; f < 77; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_LT(meanLuma(a, f, shrunk(region, 4)), 20);
        EXPECT_GT(meanDifference(a, b, f, region, {}), 20);
        const bool drawnHere = f >= 10 && f < 15;
        if (drawnHere) {
            EXPECT_LT(meanLuma(a, f, shrunk(drawnHidden, 4)), 20);
        }
        // Outside what was hidden (and the encoder's blocks around it) both copies agree.
        std::vector<Box> changed{grown(region, 16)};
        if (drawnHere) changed.push_back(grown(drawnHidden, 16));
        EXPECT_LT(meanDifference(a, b, f, Box{}, changed), 1.5);
    }
}

TEST(SaveVideo, BoxesFollowTheRotationIntoTheStoredFrame) {
    // Stored 640 x 480, shown turned 90 degrees clockwise as 480 x 640.
    const std::string source = sharedPath("testdata/videos/signing-rot90.mp4");
    const std::string dir = freshTempDir("save_video_rot90");
    const ScanResult scan = oneRegionScan(source, Box{40, 400, 140, 600});
    ASSERT_EQ(scan.rotation, 90);
    SaveRequest request{source, dir + "/out.mp4", {}, {}, Effect::BlackBox, false};
    JobControl c;
    Failure failure;
    ASSERT_TRUE(saveCopy(request, scan, RgbImage{}, c, failure)) << failure.sentence;

    DecodedVideo out;
    ASSERT_TRUE(decodeVideo(request.targetPath, out, failure)) << failure.sentence;
    EXPECT_EQ(out.info.rotation, 90);
    ASSERT_EQ(out.width, 640);
    ASSERT_EQ(out.luma.size(), 77u);
    // Upright (x1, y1, x2, y2) lands in the frame at (y1, 480 - x2, y2, 480 - x1).
    for (size_t f : {size_t(0), size_t(40), size_t(76)}) {
        EXPECT_LT(meanLuma(out, f, Box{404, 344, 596, 436}), 20) << "frame " << f;
        EXPECT_GT(meanLuma(out, f, Box{44, 44, 236, 136}), 20) << "frame " << f;
    }
}

TEST(SaveJob, RefusesEveryPathToTheOpenedFile) {
    const std::string dir = freshTempDir("save_refusal");
    const std::string source = dir + "/clip.mp4";
    fs::copy_file(sharedPath("testdata/videos/signing.mp4"), source);
    const std::string original = readBytes(source);
    fs::create_hard_link(source, dir + "/link.mp4");
    fs::create_symlink(source, dir + "/symlink.mp4");
    fs::create_hard_link(source, dir + "/other.mp4.part");  // a name the copy must not write through

    const ScanResult scan = oneRegionScan(source, Box{0, 0, 100, 100});
    for (const std::string& target : {source, dir + "/./clip.mp4", dir + "/../save_refusal/clip.mp4",
                                      dir + "/link.mp4", dir + "/symlink.mp4"}) {
        for (bool photo : {false, true}) {
            SCOPED_TRACE(target + (photo ? " as photo" : " as video"));
            SaveRequest request{source, target, {}, {}, Effect::Blur, photo};
            JobControl c;
            Failure failure;
            EXPECT_FALSE(saveCopy(request, scan, RgbImage{}, c, failure));
            EXPECT_EQ(failure.sentence, kSaveOverOriginal);
        }
    }
    // Beside a ".part" name that leads to the opened file, the copy is written and the
    // opened file is not touched through it.
    SaveRequest request{source, dir + "/other.mp4", {}, {}, Effect::Blur, false};
    JobControl c;
    Failure failure;
    EXPECT_TRUE(saveCopy(request, scan, RgbImage{}, c, failure)) << failure.sentence;
    EXPECT_EQ(readBytes(source), original);
    EXPECT_EQ(readBytes(dir + "/other.mp4.part"), original);
    EXPECT_FALSE(fs::exists(dir + "/link.mp4.part"));
    EXPECT_FALSE(fs::exists(dir + "/clip.mp4.part"));
}

TEST(SaveJob, StopLeavesTheOldTargetAndNoPartFile) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("save_stop");
    const std::string target = dir + "/copy.mp4";
    std::ofstream(target) << "an older copy";
    const ScanResult scan = oneRegionScan(source, Box{0, 0, 100, 100});
    SaveRequest request{source, target, {}, {}, Effect::Pixelate, false};
    JobControl c;
    c.jobCancel = true;  // the user stopped before the first frame was written
    Failure failure{"stale"};
    EXPECT_FALSE(saveCopy(request, scan, RgbImage{}, c, failure));
    EXPECT_EQ(failure.sentence, "");
    EXPECT_EQ(readBytes(target), "an older copy");
    EXPECT_FALSE(fs::exists(target + ".part"));
}

TEST(SaveJob, DamagedSourceFailsWithTheReadersMessageAndLeavesNothing) {
    const std::string dir = freshTempDir("save_failed");
    const std::string source = dir + "/broken.mp4";
    fs::copy_file(sharedPath("testdata/videos/truncated.mp4"), source);
    ScanResult scan;
    scan.frameTimes = {0};
    scan.regions.resize(1);
    SaveRequest request{source, dir + "/copy.mp4", {}, {}, Effect::Blur, false};
    JobControl c;
    Failure failure;
    EXPECT_FALSE(saveCopy(request, scan, RgbImage{}, c, failure));
    EXPECT_EQ(failure.sentence, kVideoIncomplete);
    EXPECT_FALSE(fs::exists(dir + "/copy.mp4"));
    EXPECT_FALSE(fs::exists(dir + "/copy.mp4.part"));
}

TEST(SaveJob, AFailedCopyIsReportedAfterOnePass) {
    // The folder does not exist: the copy fails before its first frame and says why,
    // with the progress as it stood; it is not started over.
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("save_one_pass");
    const ScanResult scan = oneRegionScan(source, Box{0, 0, 100, 100});
    SaveRequest request{source, dir + "/missing/copy.mp4", {}, {}, Effect::Blur, false};
    JobControl c;
    beginJob(c);
    c.jobStartMs.store(1);  // long ago: a restarted count would move the clock
    Failure failure;
    EXPECT_FALSE(saveCopy(request, scan, RgbImage{}, c, failure));
    EXPECT_EQ(failure.sentence, kCantWriteInFolder);
    EXPECT_EQ(c.jobStartMs.load(), 1);
    EXPECT_EQ(c.jobDone.load(), 0);
}

TEST(SaveJob, RunningOutOfMemoryAnywhereLeavesTheOldTargetAndNoPartFile) {
    const std::string source = sharedPath("testdata/videos/signing.mp4");
    const std::string dir = freshTempDir("save_out_of_memory");
    const std::string target = dir + "/copy.mp4";
    const ScanResult scan = oneRegionScan(source, Box{0, 0, 100, 100});
    const SaveRequest request{source, target, {}, {}, Effect::Blur, false};

    // The save's own allocations on this thread: the writer's reader, its queues, the
    // frame step. Failing the first, the last and some between reaches each of them.
    long total = 0;
    {
        JobControl c;
        Failure failure;
        const long before = allocationCountOnThisThread();
        ASSERT_TRUE(saveCopy(request, scan, RgbImage{}, c, failure)) << failure.sentence;
        total = allocationCountOnThisThread() - before;
    }
    ASSERT_GT(total, 8);
    // The count varies a little with timing (the queue to the encoder's thread
    // grows while the encoder lags), so a probe near the end steps back until
    // this run reaches it.
    for (const long first : {1L, total / 4, total / 2, total * 3 / 4, total - 1, total}) {
        bool thrown = false, saved = false;
        Failure failure;
        long n = first;
        for (; n > 0 && n > first - 16 && !thrown; --n) {
            std::ofstream(target) << "an older copy";
            JobControl c;
            failure = Failure{};
            failAllocationOnThisThread(n);
            saved = saveCopy(request, scan, RgbImage{}, c, failure);
            thrown = allocationFailedOnThisThread();
            failAllocationOnThisThread(0);
        }
        SCOPED_TRACE("allocation " + std::to_string(n + 1) + " of " + std::to_string(total));
        ASSERT_TRUE(thrown);
        EXPECT_FALSE(saved);
        EXPECT_EQ(failure.sentence, kSaveOutOfMemory);
        EXPECT_TRUE(readBytes(target) == "an older copy");
        EXPECT_FALSE(fs::exists(target + ".part"));
    }
}

static ScanResult photoScan(const RgbImage& photo, Box region) {
    ScanResult scan;
    scan.isPhoto = 1;
    scan.frameWidth = scan.displayWidth = photo.width;
    scan.frameHeight = scan.displayHeight = photo.height;
    scan.frameTimes = {0};
    scan.segments = {0};
    scan.tracks.resize(1);
    scan.regions = {{Region{region, 0}}};
    return scan;
}

TEST(SavePhoto, HidesOnlyTheBoxesAndKeptFacesLeaveAnUnchangedCopy) {
    const std::string source = sharedPath("testdata/photos/two_people.jpg");
    const std::string dir = freshTempDir("save_photo");
    RgbImage photo;
    Failure failure;
    ASSERT_TRUE(loadPhoto(source, photo, failure)) << failure.sentence;
    const Box region{100, 50, 300, 250};
    const ScanResult scan = photoScan(photo, region);
    // Drawn boxes of a photo are those of frame 0; one starting at frame 2 is not used.
    Drawn drawn{0, {Box{400, 300, 500, 400}}}, later{2, {Box{0, 0, 50, 50}}};

    SaveRequest hidden{source, dir + "/hidden.png", {0}, {drawn, later}, Effect::BlackBox, true};
    SaveRequest kept{source, dir + "/kept.png", {1}, {}, Effect::BlackBox, true};
    for (SaveRequest* request : {&hidden, &kept}) {
        JobControl c;
        ASSERT_TRUE(saveCopy(*request, scan, photo, c, failure)) << failure.sentence;
        EXPECT_FALSE(fs::exists(request->targetPath + ".part"));
    }
    RgbImage a, b;
    ASSERT_TRUE(loadPhoto(hidden.targetPath, a, failure)) << failure.sentence;
    ASSERT_TRUE(loadPhoto(kept.targetPath, b, failure)) << failure.sentence;
    EXPECT_EQ(b.pixels, photo.pixels);  // PNG keeps every byte
    ASSERT_EQ(a.width, photo.width);
    auto at = [&](const RgbImage& p, int x, int y) { return p.pixels.data() + (size_t(y) * p.width + x) * 4; };
    auto black = [&](int x, int y) { return at(a, x, y)[0] == 0 && at(a, x, y)[1] == 0 && at(a, x, y)[2] == 0; };
    auto same = [&](int x, int y) { return std::equal(at(a, x, y), at(a, x, y) + 4, at(photo, x, y)); };
    EXPECT_TRUE(black(200, 150));
    EXPECT_TRUE(black(395, 295));  // the drawn box, enlarged to (390, 290, 510, 410)
    EXPECT_TRUE(same(25, 25));     // the box of frame 2 is not drawn
    EXPECT_TRUE(same(600, 150));
    int64_t changedOutside = 0;
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            const bool inRegion = x >= 100 && x < 300 && y >= 50 && y < 250;
            const bool inDrawn = x >= 390 && x < 510 && y >= 290 && y < 410;
            if (!inRegion && !inDrawn && !same(x, y)) ++changedOutside;
        }
    EXPECT_EQ(changedOutside, 0);
}

// A stop while a large photo is being written ends the save as cancelled and
// writes nothing, whether the encoder was streaming a JPEG to the file or
// building a PNG in memory. The stop is given once the unnamed copy is open in
// the folder, which is when the encoding has begun.
static bool copyIsOpenIn(const std::string& dir) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.rfind(dir + "/", 0) == 0) return true;
    }
    return false;
}

TEST(SavePhoto, AStopDuringTheEncodingWritesNothing) {
    const std::string dir = freshTempDir("save_photo_stop");
    RgbImage photo{8000, 6000, {}};
    photo.pixels.resize(size_t(photo.width) * photo.height * 4);
    for (size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = uint8_t((i * 2654435761u) >> 13);
    const ScanResult scan = photoScan(photo, Box{100, 100, 400, 400});
    for (const char* name : {"large.jpg", "large.png"}) {
        SCOPED_TRACE(name);
        const SaveRequest request{"", dir + "/" + name, {}, {}, Effect::Pixelate, true};
        JobControl job;
        beginJob(job);
        std::thread saving([&] { runJobBody([&](JobControl& j, Failure& f) { return saveCopy(request, scan, photo, j, f); }, job); });
        while (job.jobState.load() == JobState::Running && !copyIsOpenIn(dir))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.jobCancel.store(true);
        saving.join();
        EXPECT_EQ(job.jobState.load(), JobState::Cancelled);
        EXPECT_EQ(job.jobMessage, "");
        EXPECT_FALSE(fs::exists(request.targetPath));
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// The save reads exactly what the scan read: a video replaced or rewritten since
// its scan is refused in words, and nothing is written.
TEST(SaveJob, AVideoChangedSinceItsScanIsRefused) {
    const std::string other = sharedPath("testdata/videos/hamilton.mp4");
    enum Change { None, Replaced, Rewritten };
    for (const Change change : {None, Replaced, Rewritten}) {
        SCOPED_TRACE(change == None ? "unchanged" : change == Replaced ? "replaced" : "rewritten");
        const std::string dir = freshTempDir("save_changed");
        const std::string source = dir + "/clip.mp4";
        fs::copy_file(sharedPath("testdata/videos/signing.mp4"), source);
        const ScanResult scan = oneRegionScan(source, Box{0, 0, 100, 100});
        VideoInfo scanned;
        Failure failure;
        ASSERT_NE(openVideo(source, scanned, failure), nullptr) << failure.sentence;
        if (change == Replaced) {
            fs::copy_file(other, dir + "/new.mp4");
            fs::rename(dir + "/new.mp4", source);
        } else if (change == Rewritten) {
            // File times tick with the kernel's coarse clock: let one tick pass, as any real rewrite does.
            usleep(50000);
            std::ofstream(source, std::ios::binary | std::ios::trunc) << readBytes(other);
        }
        SaveRequest request{source, dir + "/copy.mp4", {}, {}, Effect::Blur, false, {}, scanned.file};
        JobControl c;
        const bool saved = saveCopy(request, scan, RgbImage{}, c, failure);
        if (change == None) {
            EXPECT_TRUE(saved) << failure.sentence;
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(failure.sentence, kSourceChanged);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing written";
    }
}
