// Writes the pictures a save hands the encoder, raw, so that tools/measure_end_to_end.sh
// can time the ffmpeg tool's x264 on exactly those pictures and on the original ones:
// blurred faces cost the encoder more (or, black boxes, less) than the faces did, which
// is the encoder's answer to what the copy holds and not the save's own cost.
//   bench_hidden_frames VIDEO OUT [--original]
// Every face the scan finds is blurred, as `obscurio-cli hide` does; with --original
// the same frames are written unchanged. OUT gets NV12 for an 8-bit copy and
// little-endian 10-bit planar 4:2:0 for an HDR one, frame after frame.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/job_control.h"
#include "media/writer.h"
#include "save/hide_frame_step.h"
#include "scan/scan_job.h"

static bool writePlanes(const Yuv& frame, FILE* out) {
    const int32_t bytes = frame.bitDepth > 8 ? 2 : 1;
    for (const YuvPlane& plane : frame.planes) {
        if (!plane.data) continue;
        const size_t row = size_t(plane.width) * plane.step * bytes;
        for (int32_t y = 0; y < plane.height; ++y)
            if (std::fwrite(plane.data + size_t(y) * plane.stride, 1, row, out) != row) return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc < 3 || (argc == 4 && std::strcmp(argv[3], "--original") != 0) || argc > 4) {
        std::fprintf(stderr, "usage: bench_hidden_frames VIDEO OUT [--original]\n");
        return 2;
    }
    const std::string video = argv[1];
    const bool original = argc == 4;
    ScanOutput scanned;
    Failure failure;
    if (!original) {
        JobControl job;
        if (!scanFile(video, job, scanned, failure)) {
            std::fprintf(stderr, "%s: %s\n", video.c_str(), failure.sentence.c_str());
            return 1;
        }
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const std::vector<uint8_t> keepNone(scanned.scan.tracks.size(), 0);
    HideFrameState hiding;
    bool ok = true;
    auto onFrame = [&](Yuv& frame, int64_t time) {
        if (!original) ok = ok && hideFacesInFrame(frame, time, scanned.scan, keepNone, {}, Effect::Blur, hiding);
        ok = ok && writePlanes(frame, out);
    };
    // The copy itself is made as the save makes it, and thrown away.
    const std::string copy = "/tmp/obscurio-hidden-frames-" + std::to_string(getpid()) + ".mp4";
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = fd >= 0 && writeVideo(video, FileStamp(), fd, {onFrame, [&](double) { return ok; }}, failure) && ok;
    if (fd >= 0) close(fd);
    std::remove(copy.c_str());
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", video.c_str(),
                     failure.sentence.empty() ? "the frames were not all written" : failure.sentence.c_str());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
