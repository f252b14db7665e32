// obscurio-cli: the scan and the hidden copy from a terminal, through the same
// jobs as the window. "scan" lists the faces a file holds; "hide" writes a copy
// with them hidden. Progress goes to standard error as a bar when it is a
// terminal; Ctrl+C stops the job cleanly (a copy being written is removed).
//
// Exit status: 0 done, 1 the file was refused or the job failed, 2 usage error,
// 130 stopped by Ctrl+C.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/file_name.h"
#include "base/progress_text.h"
#include "base/run_job.h"
#include "base/sentences.h"
#include "save/save_job.h"
#include "scan/scan_job.h"

static const char* kUsage =
    "Usage:\n"
    "  obscurio-cli scan FILE [--json]\n"
    "  obscurio-cli hide FILE -o OUT [--effect blur|pixelate|black] [--keep N,...]\n"
    "\n"
    "scan lists the faces found in a video or photo; --json prints them as one JSON object.\n"
    "hide saves a copy of FILE as OUT with every face hidden except the ones kept\n"
    "(N is a face number as scan lists it).\n";

static std::atomic<bool> stopRequested{false};

static void onSignal(int) { stopRequested.store(true); }

static void drawProgress(const char* title, const JobControl& job) {
    const int32_t thousandths = std::clamp(job.jobProgress.load(), 0, 1000);
    const int width = 30, filled = thousandths * width / 1000;
    std::string line = std::string("\r") + title + " [" + std::string(size_t(filled), '#') +
                       std::string(size_t(width - filled), '-') + "] ";
    const int64_t total = job.jobTotal.load();
    if (total > 1) line += frameCountText(job.jobDone.load(), total) + "  ";
    const std::string left = timeLeftText(thousandths / 1000.0, steadyMs() - job.jobStartMs.load());
    if (!left.empty()) line += left + "  \u00b7  ";
    line += std::to_string(thousandths / 10) + "%";
    line += "\033[K";  // clear what a longer earlier line left behind
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Runs body through the one job runner on a thread of its own while this thread
// keeps the progress line fresh and passes a Ctrl+C on as the job's cancel.
static bool runWithProgress(const char* title, const JobBody& body, Failure& failure) {
    JobControl job;
    beginJob(job);
    std::thread worker([&] { runJobBody(body, job); });
    const bool terminal = isatty(STDERR_FILENO);
    while (job.jobState.load(std::memory_order_acquire) == JobState::Running) {
        if (stopRequested.load()) job.jobCancel.store(true);
        if (terminal) drawProgress(title, job);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    const bool ok = job.jobState.load() == JobState::Done;
    if (terminal) {
        if (ok) drawProgress(title, job);
        std::fputs("\n", stderr);
    }
    failure = Failure{job.jobMessage, job.jobFailedCall, job.jobFailedCode};
    return ok;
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

static nlohmann::ordered_json scanJson(const std::string& path, const ScanOutput& out, double seconds) {
    const ScanResult& scan = out.scan;
    nlohmann::ordered_json faces = nlohmann::ordered_json::array();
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
              {"detectCpuSeconds", s.detectCpuSeconds},
              {"decodeCpuSeconds", s.decodeCpuSeconds},
              {"linkCpuSeconds", s.linkCpuSeconds},
              {"workers", s.workers}}}};
}

static void printFaces(const std::string& path, const ScanOutput& out, double seconds) {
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
}

static bool scanWithProgress(const std::string& path, ScanOutput& out, double& seconds, Failure& failure) {
    const int64_t start = steadyMs();
    const bool ok = runWithProgress(
        kFindingFaces, [&](JobControl& job, Failure& f) { return scanFile(path, job, out, f); }, failure);
    seconds = double(steadyMs() - start) / 1000;
    return ok;
}

static int failed(const Failure& failure) {
    if (stopRequested.load()) return 130;
    std::fprintf(stderr, "%s\n", failure.sentence.c_str());
    return 1;
}

static int usage(const char* why) {
    if (why) std::fprintf(stderr, "obscurio-cli: %s\n", why);
    std::fputs(kUsage, stderr);
    return 2;
}

static int runScan(const std::string& path, bool json) {
    ScanOutput out;
    double seconds = 0;
    Failure failure;
    if (!scanWithProgress(path, out, seconds, failure)) {
        if (json && !stopRequested.load()) {
            nlohmann::ordered_json error{{"file", path}, {"error", failure.sentence}};
            // The call behind the sentence, for whoever looks into a failed batch.
            if (failure.call) error["failedCall"] = {failure.call, failure.code};
            std::printf("%s\n", error.dump().c_str());
            return 1;
        }
        return failed(failure);
    }
    if (json) {
        std::printf("%s\n", scanJson(path, out, seconds).dump(2).c_str());
    } else {
        printFaces(path, out, seconds);
    }
    return 0;
}

// "1,4,7" -> {1, 4, 7}; false on anything else.
static bool parseKeep(const std::string& text, std::vector<int32_t>& out) {
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        out.push_back(std::stoi(item));
        at = comma + 1;
    }
    return true;
}

static int runHide(const std::string& path, const std::string& target, Effect effect, const std::vector<int32_t>& keep) {
    ScanOutput out;
    double seconds = 0;
    Failure failure;
    if (!scanWithProgress(path, out, seconds, failure)) return failed(failure);

    SaveRequest request;
    request.sourcePath = path;
    request.targetPath = target;
    request.effect = effect;
    request.isPhoto = out.scan.isPhoto != 0;
    request.keepVisible.assign(out.scan.tracks.size(), 0);
    for (int32_t face : keep) {
        const bool listed = std::any_of(out.scan.faces.begin(), out.scan.faces.end(),
                                        [&](const FaceItem& item) { return item.track == face; });
        if (!listed) {
            std::fprintf(stderr, "obscurio-cli: there is no face %d in %s (see obscurio-cli scan).\n", face,
                         fileNameOf(path).c_str());
            return 2;
        }
        request.keepVisible[size_t(face)] = 1;
    }

    const bool ok = runWithProgress(
        request.isPhoto ? kSavingPhoto : kSavingVideo,
        [&](JobControl& job, Failure& f) { return saveCopy(request, out.scan, out.photo, job, f); }, failure);
    if (!ok) return failed(failure);
    const size_t kept = size_t(std::count(request.keepVisible.begin(), request.keepVisible.end(), 1));
    const size_t hidden = out.scan.faces.size() - kept + size_t(out.scan.smallCount);
    std::printf("Saved %s: %zu face%s hidden, %zu kept visible.\n", target.c_str(), hidden, hidden == 1 ? "" : "s",
                kept);
    return 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage(nullptr);

    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit must be a write error, not a kill that leaves a ".part" behind.
    signal(SIGXFSZ, SIG_IGN);

    const std::string command = args[0];
    if (command == "scan") {
        std::string file;
        bool json = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--json") {
                json = true;
            } else if (file.empty() && (args[i].empty() || args[i][0] != '-')) {
                file = args[i];
            } else {
                return usage(("unexpected argument: " + args[i]).c_str());
            }
        }
        if (file.empty()) return usage("scan needs a FILE.");
        return runScan(file, json);
    }
    if (command == "hide") {
        std::string file, target;
        Effect effect = Effect::Blur;
        std::vector<int32_t> keep;
        for (size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            const bool hasValue = i + 1 < args.size();
            if (a == "-o" && hasValue) {
                target = args[++i];
            } else if (a == "--effect" && hasValue) {
                const std::string name = args[++i];
                if (name == "blur") {
                    effect = Effect::Blur;
                } else if (name == "pixelate") {
                    effect = Effect::Pixelate;
                } else if (name == "black") {
                    effect = Effect::BlackBox;
                } else {
                    return usage(("unknown effect: " + name).c_str());
                }
            } else if (a == "--keep" && hasValue) {
                if (!parseKeep(args[++i], keep)) return usage(("--keep takes face numbers such as 0,3: " + args[i]).c_str());
            } else if (file.empty() && !a.empty() && a[0] != '-') {
                file = a;
            } else {
                return usage(("unexpected argument: " + a).c_str());
            }
        }
        if (file.empty() || target.empty()) return usage("hide needs a FILE and -o OUT.");
        std::sort(keep.begin(), keep.end());
        keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
        return runHide(file, target, effect, keep);
    }
    return usage(("unknown command: " + command).c_str());
}
