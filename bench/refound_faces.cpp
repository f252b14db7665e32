// How many of the faces a scan found the detector still finds after hiding them,
// per effect: a hidden face that can be found again is a privacy leak. Scans the
// video, saves a copy with every face hidden by each effect, scans the copy the
// same way, and counts, for each face of the grid, the frames where a face of the
// copy lies inside that face's hidden region.
//
//   bench_refound_faces [VIDEO] [WORK_DIR]
//
// VIDEO defaults to $OBSCURIO_SHARED_DIR/testdata/videos/hamilton.mp4, WORK_DIR to /tmp.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "save/save_job.h"
#include "scan/scan_job.h"

static bool scan(const std::string& path, ScanOutput& out) {
    JobControl job;
    Failure failure;
    if (scanFile(path, job, out, failure)) return true;
    std::fprintf(stderr, "%s: %s\n", path.c_str(), failure.sentence.c_str());
    return false;
}

int main(int argc, char** argv) {
    const char* shared = std::getenv("OBSCURIO_SHARED_DIR");
    const std::string source =
        argc > 1 ? argv[1] : std::string(shared ? shared : "../shared") + "/testdata/videos/hamilton.mp4";
    const std::string work = argc > 2 ? argv[2] : "/tmp";
    ScanOutput original;
    if (!scan(source, original)) return 1;
    const ScanResult& scan0 = original.scan;
    std::printf("%s: %zu faces in the grid, %d small or brief\n", source.c_str(), scan0.faces.size(),
                scan0.smallCount);

    const struct {
        Effect effect;
        const char* name;
    } effects[] = {{Effect::Blur, "blur"}, {Effect::Pixelate, "pixelate"}, {Effect::BlackBox, "black"}};
    for (const auto& e : effects) {
        const std::string target = work + "/refound-" + e.name + ".mp4";
        SaveRequest request{source, target, {}, {}, e.effect, scan0.isPhoto != 0};
        JobControl job;
        Failure failure;
        if (!saveCopy(request, scan0, original.photo, job, failure)) {
            std::fprintf(stderr, "saving %s: %s\n", target.c_str(), failure.sentence.c_str());
            return 1;
        }
        ScanOutput copy;
        if (!scan(target, copy)) return 1;
        // Frames of the copy line up with the original's one for one.
        std::vector<int64_t> hitsPerTrack(scan0.tracks.size(), 0);
        int64_t hits = 0;
        for (const FaceTrack& track : copy.scan.tracks) {
            if (track.dead) continue;
            for (size_t i = 0; i < track.frames.size(); ++i) {
                const size_t f = size_t(track.frames[i]);
                if (f >= scan0.regions.size()) continue;
                const float cx = (track.boxes[i].x1 + track.boxes[i].x2) / 2;
                const float cy = (track.boxes[i].y1 + track.boxes[i].y2) / 2;
                for (const Region& r : scan0.regions[f]) {
                    if (cx > r.box.x1 && cx < r.box.x2 && cy > r.box.y1 && cy < r.box.y2) {
                        ++hitsPerTrack[size_t(r.track)];
                        ++hits;
                        break;
                    }
                }
            }
        }
        int32_t refound = 0;
        std::string which;
        for (const FaceItem& item : scan0.faces)
            if (hitsPerTrack[size_t(item.track)] > 0) {
                ++refound;
                which += " face " + std::to_string(item.track) + " (" +
                         std::to_string(hitsPerTrack[size_t(item.track)]) + " of " +
                         std::to_string(scan0.tracks[size_t(item.track)].frames.size()) + " frames)";
            }
        std::printf("%-9s %d of %zu grid faces found again;%s %lld detections inside hidden regions in all; "
                    "the copy's grid has %zu faces\n",
                    e.name, refound, scan0.faces.size(), which.empty() ? " none;" : (which + ";").c_str(),
                    (long long)hits, copy.scan.faces.size());
    }
    return 0;
}
