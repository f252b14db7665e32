// cli/batch/report: per-file results and the batch's summary (main thread).
#include "cli/batch/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/box.h"
#include "base/file_name.h"
#include "base/progress_text.h"
#include "detect/kernels.h"

using Json = nlohmann::ordered_json;

// Every report is flushed, so a reader of a pipe sees each file as soon as it is done.
static void printJsonLine(const Json& line) {
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

// The track's largest detection.
static Box largestBox(const FaceTrack& track) {
    Box best;
    float bestArea = -1;
    for (const Box& b : track.boxes) {
        const float area = (b.x2 - b.x1) * (b.y2 - b.y1);
        if (area > bestArea) {
            bestArea = area;
            best = b;
        }
    }
    return best;
}

static Json scanJson(const std::string& path, const ScanOutput& out, double seconds) {
    const ScanResult& scan = out.scan;
    Json faces = Json::array();
    for (const FaceItem& item : scan.faces) {
        const Box box = largestBox(scan.tracks[size_t(item.track)]);
        faces.push_back({{"track", item.track},
                         {"first", double(item.firstTime) / 1e7},
                         {"last", double(item.lastTime) / 1e7},
                         {"count", item.count},
                         {"medianHeight", item.medianHeight},
                         {"box", {box.x1, box.y1, box.x2, box.y2}}});
    }
    const ScanStats& s = out.stats;
    return {{"file", path},
            {"kind", scan.isPhoto ? "photo" : "video"},
            {"width", scan.displayWidth},
            {"height", scan.displayHeight},
            {"rotation", scan.rotation},
            {"fps", scan.fps},
            {"frames", scan.frameTimes.size()},
            {"faces", faces},
            {"smallCount", scan.smallCount},
            {"notes", out.videoNotes},
            {"seconds", seconds},
            {"stats",
             {{"framesDecoded", s.framesDecoded},
              {"framesSearched", s.framesSearched},
              {"framesSearchedAllSizes", s.framesSearchedAllSizes},
              {"framesSearchedTurned", s.framesSearchedTurned},
              {"detectCpuSeconds", s.detectCpuSeconds},
              {"decodeCpuSeconds", s.decodeCpuSeconds},
              {"linkCpuSeconds", s.linkCpuSeconds},
              {"workers", s.workers},
              {"vectorTarget", kernelTarget()}}}};
}

void reportScan(const std::string& path, const ScanOutput& out, double seconds, bool json) {
    if (json) return printJsonLine(scanJson(path, out, seconds));
    const ScanResult& scan = out.scan;
    std::printf("%s: %s, %d x %d", fileNameOf(path).c_str(), scan.isPhoto ? "photo" : "video", scan.displayWidth,
                scan.displayHeight);
    if (!scan.isPhoto)
        std::printf(", %s frames at %.3f fps", groupedNumber(int64_t(scan.frameTimes.size())).c_str(), scan.fps);
    std::printf("\n");
    if (!out.videoNotes.empty()) std::printf("%s\n", out.videoNotes.c_str());
    for (const FaceItem& item : scan.faces) {
        if (scan.isPhoto) {
            std::printf("  face %d: %.0f px tall\n", item.track, item.medianHeight);
        } else {
            std::printf("  face %d: %.2f s to %.2f s, %d detections, %.0f px tall\n", item.track,
                        double(item.firstTime) / 1e7, double(item.lastTime) / 1e7, item.count, item.medianHeight);
        }
    }
    std::printf("%zu face%s listed, %d small or brief (always hidden). Scanned in %.1f s.\n", scan.faces.size(),
                scan.faces.size() == 1 ? "" : "s", scan.smallCount, seconds);
    std::fflush(stdout);
}

void reportHide(const std::string& path, const HideResult& r, bool json) {
    if (json) {
        return printJsonLine({{"file", path},
                              {"output", r.output},
                              {"kind", r.isPhoto ? "photo" : "video"},
                              {"faces", r.listed},
                              {"hidden", r.hidden},
                              {"kept", r.kept},
                              {"seconds", r.seconds}});
    }
    std::printf("Saved %s: %zu face%s hidden, %zu kept visible.\n", r.output.c_str(), r.hidden,
                r.hidden == 1 ? "" : "s", r.kept);
    std::fflush(stdout);
}

void reportFailure(const std::string& path, const Failure& failure, bool json) {
    if (json) {
        Json line{{"file", path}, {"error", failure.sentence}};
        // The call behind the sentence, for whoever looks into a failed batch.
        if (failure.call) line["failedCall"] = {failure.call, failure.code};
        return printJsonLine(line);
    }
    std::fprintf(stderr, "%s: %s\n", path.c_str(), failure.sentence.c_str());
}

void reportSummary(size_t files, size_t done, size_t failed, bool stopped) {
    const char* noun = files == 1 ? "file" : "files";
    if (stopped) {
        std::fprintf(stderr, "Stopped: %zu of %zu %s done, %zu failed.\n", done, files, noun, failed);
    } else if (failed == 0) {
        std::fprintf(stderr, "%zu %s done.\n", files, noun);
    } else {
        std::fprintf(stderr, "%zu %s: %zu done, %zu failed.\n", files, noun, done, failed);
    }
}
