// scan/scan_job: the scan of an opened photo or video.
#include "scan/scan_job.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/clock.h"
#include "base/preview_size.h"
#include "base/sentences.h"
#include "detect/frame_detect.h"
#include "detect/frame_to_picture.h"
#include "detect/picture_detect.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "scan/frame_feed.h"
#include "scan/frame_sampler.h"
#include "scan/video_scan.h"
#include "scan/worker_count.h"
#include "track/finish_tracks.h"
#include "track/photo_tracks.h"
#include "track/thumbnail.h"
#include "track/track_linker.h"

// Turns a file path into a filled ScanOutput: scanFile picks scanPhoto or scanVideo by the file's
// kind. A photo is decoded, searched in one go, given tracks and shrunk to a preview. A video runs
// through detectVideo with four callbacks: source, onFrame and onDetJob work on the job thread,
// search on the workers. The frame feed and onFrame share one sampler and one list of frame times.
// After the pipeline has ended, the tracks are finished, the review's first frame is chosen, and
// the same reader goes back for its still. A cancelled scan returns false with an empty failure.
void makePhotoPreview(const RgbImage& photo, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels) {
    const int64_t W = photo.width, H = photo.height;
    // The cap of 1.0 means a small photo is never enlarged. A 4000 x 3000 photo gets m = 0.4 and a
    // 1600 x 1200 preview.
    const double m = std::min(1600.0 / double(std::max<int64_t>({W, H, 1})), 1.0);
    width = std::max<int32_t>(1, int32_t(std::round(double(W) * m)));
    height = std::max<int32_t>(1, int32_t(std::round(double(H) * m)));
    // Sized and zeroed before the check below, so a photo with too few pixels still leaves a
    // buffer that matches width and height.
    pixels.assign(size_t(width) * height * 4, 0);
    if (W <= 0 || H <= 0 || photo.pixels.size() < size_t(W * H * 4)) return;
    for (int64_t y = 0; y < height; ++y) {
        // Integer edges let neighbouring rows meet without gap or overlap: shrinking 3000 rows to
        // 1200, row 0 covers source rows 0 to 1 and row 1 covers 2 to 4. At least one row is
        // taken, so count below is never zero.
        const int64_t r0 = y * H / height, r1 = std::max((y + 1) * H / height, r0 + 1);
        for (int64_t x = 0; x < width; ++x) {
            const int64_t c0 = x * W / width, c1 = std::max((x + 1) * W / width, c0 + 1);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t r = r0; r < r1; ++r) {
                const uint8_t* p = photo.pixels.data() + (r * W + c0) * 4;
                for (int64_t c = c0; c < c1; ++c, p += 4)
                    for (int k = 0; k < 4; ++k) sum[k] += p[k];
            }
            const uint64_t count = uint64_t((r1 - r0) * (c1 - c0));
            uint8_t* out = pixels.data() + (y * width + x) * 4;
            // Adding half the count rounds to nearest instead of down: a sum of 11 over 4 pixels
            // gives 13 / 4 = 3, not 2.
            for (int k = 0; k < 4; ++k) out[k] = uint8_t((sum[k] + count / 2) / count);
        }
    }
}

// Returns 0 for an empty list too, so a caller that indexes frameTimes with the result must first
// know that it isn't empty.
int32_t firstReviewFrame(const ScanResult& scan) {
    const size_t n = scan.frameTimes.size();
    if (n <= 1) return 0;
    std::vector<uint8_t> listed(scan.tracks.size(), 0);
    for (const FaceItem& item : scan.faces)
        if (item.track >= 0 && size_t(item.track) < listed.size()) listed[size_t(item.track)] = 1;
    std::vector<int64_t> votes(n, 0);
    for (size_t t = 0; t < scan.tracks.size(); ++t) {
        const FaceTrack& track = scan.tracks[t];
        if (track.dead) continue;
        // One listed face outweighs up to 999 unlisted tracks: a frame with one listed and three
        // other tracks scores 1003, a frame with five unlisted ones 5.
        for (int32_t f : track.frames)
            if (f >= 0 && size_t(f) < n) votes[size_t(f)] += listed[t] ? 1000 : 1;
    }
    // max_element returns the earliest of equal maxima, so ties go to the earlier frame and a scan
    // without votes gives frame 0.
    return int32_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
}

bool scanPhoto(const std::string& path, JobControl& job, ScanOutput& out, Failure& failure,
               const ScanOptions& options) {
    if (!loadPhoto(path, out.photo, out.photoColour, failure)) return false;
    if (out.photoColour.convertedToSrgb) out.videoNotes = kNotePhotoToSrgb;
    job.jobProgress.store(300);
    // The stop is looked at before and after the search, not during it. The emptied failure is how
    // the caller tells a stop from an error.
    if (job.jobCancel.load()) {
        failure = Failure();
        return false;
    }
    // The search runs on a thread of its own while this one waits, so the process's
    // CPU time is the search's.
    const int64_t start = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const std::vector<Detection> detections = detectPicture(out.photo, options.turnedSearches);
    out.stats.detectCpuSeconds = double(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - start) * 1e-9;
    out.stats.framesDecoded = out.stats.framesSearched = out.stats.framesSearchedAllSizes = 1;
    out.stats.framesSearchedTurned = options.turnedSearches ? 1 : 0;
    if (job.jobCancel.load()) {
        failure = Failure();
        return false;
    }
    ScanResult& scan = out.scan;
    scan.isPhoto = 1;
    scan.frameWidth = scan.displayWidth = out.photo.width;
    scan.frameHeight = scan.displayHeight = out.photo.height;
    // A photo is recorded as a single frame at time 0 in segment 0, the same shape a video's
    // result has.
    scan.frameTimes.assign(1, 0);
    scan.segments.assign(1, 0);
    addPhotoTracks(scan, out.photo, detections);
    finishTracks(scan);
    compactThumbnails(scan);
    makePhotoPreview(out.photo, out.previewWidth, out.previewHeight, out.previewPixels);
    return true;
}

// The review opens on a still of its first frame, upright at the preview's
// size, so the picture is there the moment the faces are. A frame that can't
// be read again leaves the still empty; the scan itself has succeeded. A stop
// ends the decode up to that frame.
static void takeFirstReviewFrame(Reader& reader, const ScanResult& scan, JobControl& job, ScanOutput& out) {
    // A local failure, so an unreadable still doesn't reach the scan's own result.
    Failure failure;
    Yuv frame;
    int64_t time = 0;
    if (!seek(reader, out.previewStartTime, failure, &job.jobCancel) ||
        read(reader, frame, time, failure) != ReadOutcome::Frame)
        return;
    previewSize(scan.displayWidth, scan.displayHeight, out.previewWidth, out.previewHeight);
    frameToPicture(frame, scan.rotation, out.previewWidth, out.previewHeight, 4, out.previewPixels);
}

bool scanVideo(const std::string& path, JobControl& job, ScanOutput& out, Failure& failure,
               const ScanOptions& options) {
    if (!videoReady.load()) {
        fail(failure, kNoVideoInThisBuild);
        return false;
    }
    ReaderPtr reader = openVideo(path, out.videoInfo, failure);
    if (!reader) return false;
    const VideoInfo& info = out.videoInfo;
    out.videoNotes = info.notes;

    ScanResult& scan = out.scan;
    scan.isPhoto = 0;
    scan.frameWidth = info.width;
    scan.frameHeight = info.height;
    scan.rotation = info.rotation;
    // A quarter turn swaps the sides: 1920 x 1080 with rotation 90 is displayed as 1080 x 1920.
    // Linking and thumbnails use the display size, because detections are in upright pixels.
    const bool sideways = info.rotation == 90 || info.rotation == 270;
    scan.displayWidth = sideways ? info.height : info.width;
    scan.displayHeight = sideways ? info.width : info.height;
    scan.fps = info.fps;
    const int64_t expected = info.frameCount;
    job.jobTotal.store(expected);

    TrackLinker linker = makeTrackLinker(scan.fps, scan.displayWidth, scan.displayHeight);
    const float minThumbnailHeight = 0.02f * float(scan.displayHeight);
    const int32_t workers =
        scanWorkerCount(physicalCoreCount(), scan.displayWidth, scan.displayHeight, physicalMemoryBytes());
    out.stats.workers = workers;

    FrameSampler sampler;
    if (!options.turnedSearches) sampler.turnedEvery = 0;
    ScanStats& stats = out.stats;
    // Atomic because several workers add to it at once. The other counters here are touched on the
    // job thread only and need no guard.
    std::atomic<int64_t> detectNs{0};
    int64_t jobThreadOtherNs = 0;
    bool linkedBefore = false;
    uint32_t linkedSegment = 0;
    const int32_t rotation = scan.rotation;

    // The feed holds plain pointers to the reader, sampler, time list and cancel flag, so all of
    // them must outlive it.
    FrameFeed feed;
    feed.reader = reader.get();
    feed.path = path;
    feed.sampler = &sampler;
    feed.listed = &scan.frameTimes;
    feed.stop = &job.jobCancel;
    if (options.leaveOutFrames) startLeavingOut(feed);
    auto source = [&](Yuv& frame, int64_t& time, Failure& readFailure) {
        return nextFeedFrame(feed, frame, time, readFailure);
    };
    auto onFrame = [&](int64_t time, const Yuv& frame, bool& allScales, bool& turned) -> int32_t {
        const int64_t start = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        bool searched = false;
        // A frame that comes without a picture is still listed, so indices and times stay
        // complete, but searched stays false and it never reaches a worker.
        const int32_t index =
            decodedFrame(frame)
                ? listFrame(sampler, scan.frameTimes, scan.segments, time, frame, searched, allScales, turned)
                : listUndecodedFrame(sampler, scan.frameTimes, scan.segments, time);
        if (index >= 0) {
            job.jobDone.store(index + 1);
            if (expected > 0)
                job.jobProgress.store(int32_t(std::min<int64_t>(999, (int64_t(index) + 1) * 1000 /
                                                                        std::max<int64_t>(expected, index + 1))));
        }
        if (searched) {
            ++stats.framesSearched;
            if (allScales) ++stats.framesSearchedAllSizes;
            if (turned) ++stats.framesSearchedTurned;
        }
        jobThreadOtherNs += cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID) - start;
        return searched ? index : -1;
    };
    // Runs on several workers at once, so it may write only to its own job and the atomic counter.
    auto search = [&](DetJob& work) {
        const int64_t start = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        detectFrame(work.frame, rotation, work.detections, work.picture, work.pictureWidth, work.pictureHeight,
                    work.pictureScale, work.allScales, work.turned);
        detectNs += cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID) - start;
    };
    int64_t linkNs = 0;
    auto onDetJob = [&](DetJob& done) {
        const int64_t start = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        // Looked up by the job's own index, not taken from the sampler, which may already be
        // frames ahead in a later scene.
        const uint32_t segment = scan.segments[size_t(done.frameIndex)];
        // Tracks never continue across a scene change.
        if (linkedBefore && segment != linkedSegment) endActiveTracks(linker);
        linkedBefore = true;
        linkedSegment = segment;
        // Linking comes first because the thumbnails need to know which track each detection went
        // to.
        const std::vector<int32_t>& trackOf = linkFrame(linker, done.frameIndex, done.detections, done.allScales);
        takeThumbnails(linker, scan.thumbnails, done.frameIndex, done.detections, trackOf, done.picture.data(),
                       done.pictureWidth, done.pictureHeight, done.pictureScale, minThumbnailHeight);
        const int64_t spent = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID) - start;
        linkNs += spent;
        jobThreadOtherNs += spent;
    };

    const int64_t processStart = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const bool ran = detectVideo(source, workers, onFrame, search, onDetJob, job.jobCancel, failure);
    const int64_t processNs = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    stopLeavingOut(feed);
    stats.framesDecoded = feed.decoded;
    stats.framesDecodedAgain = feed.decodedAgain;
    stats.detectCpuSeconds = double(detectNs.load()) * 1e-9;
    stats.linkCpuSeconds = double(linkNs) * 1e-9;
    // Decoding isn't timed directly; it is what remains of the process's time: 100 s in all, less
    // 70 s detecting and 5 s of listing and linking, leaves 25 s. Clocks read at different moments
    // could make this negative, hence the floor of 0.
    stats.decodeCpuSeconds = double(std::max<int64_t>(0, processNs - detectNs.load() - jobThreadOtherNs)) * 1e-9;
    if (!ran) return false;
    // detectVideo also returns true when stopped, with jobs dropped, so the partial tracks must be
    // discarded here.
    if (job.jobCancel.load()) {
        failure = Failure();
        return false;
    }
    // Also protects the frameTimes lookup below, which needs at least one entry.
    if (scan.frameTimes.empty()) {
        fail(failure, kVideoHasNoFrames);
        return false;
    }
    // The linker's tracks can be moved out because detectVideo has handed back its last job.
    scan.tracks = std::move(linker.tracks);
    finishTracks(scan);
    compactThumbnails(scan);
    out.previewStartTime = scan.frameTimes[size_t(firstReviewFrame(scan))];
    if (job.jobCancel.load()) {
        failure = Failure();
        return false;
    }
    if (options.reviewStill) takeFirstReviewFrame(*reader, scan, job, out);
    // A stop during the still's decode only leaves the still empty, so it has to be caught here or
    // the scan would count as finished.
    if (job.jobCancel.load()) {
        failure = Failure();
        return false;
    }
    return true;
}

bool scanFile(const std::string& path, JobControl& job, ScanOutput& out, Failure& failure,
              const ScanOptions& options) {
    failure = Failure();
    int32_t openError = 0;
    switch (sniffFileKind(path, &openError)) {
        case FileKind::Unreadable:
            // Passes on the system's open error, so the failure can say why the file wasn't
            // readable.
            fail(failure, kFileCantBeFoundOrRead, "open", openError);
            return false;
        case FileKind::Video:
            return scanVideo(path, job, out, failure, options);
        case FileKind::Jpeg:
        case FileKind::Png:
        case FileKind::Heif:
        case FileKind::Webp:
            return scanPhoto(path, job, out, failure, options);
        default:
            fail(failure, kOpensWhichFiles);
            return false;
    }
}
