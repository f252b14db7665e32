// obscurio-cli: the scan and the hidden copy from a terminal, through the same
// jobs as the window, for one file or a whole archive. "scan" lists the faces
// each file holds; "hide" writes copies with them hidden. A file that cannot be
// done is reported with the program's sentence and the batch goes on. Progress
// goes to standard error as a line when it is a terminal; Ctrl+C, a hang-up,
// SIGQUIT or SIGTERM stops the job cleanly (a copy being written is removed)
// and ends the batch.
//
// Exit status: 0 every file done, 1 a file or folder was refused or failed, 2
// usage error, 128 + the signal's number when stopped by one (130 for Ctrl+C).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/run_job.h"
#include "base/sentences.h"
#include "save/batch_files.h"
#include "cli/batch/progress.h"
#include "cli/batch/report.h"
#include "cli/batch/step_runner.h"
#include "save/save_job.h"
#include "save/save_name.h"
#include "scan/scan_job.h"

static const char* kUsage =
    "Usage:\n"
    "  obscurio-cli scan PATH... [--json] [--upright-only]\n"
    "  obscurio-cli hide FILE -o OUT [--effect blur|pixelate|black] [--keep N,...] [--json]\n"
    "  obscurio-cli hide PATH... --out-dir DIR [--effect blur|pixelate|black] [--json]\n"
    "\n"
    "scan lists the faces found in each video or photo.\n"
    "hide saves a copy with every face hidden except the ones kept: as OUT, or for\n"
    "each file into DIR under the name it has below the PATH given, with \"-obscurio\"\n"
    "added (clips/a/b.mov becomes DIR/clips/a/b-obscurio.mp4). It never writes\n"
    "beside or over a file it reads. OUT's extension says what is written: a video's\n"
    "copy is MP4 (OUT gets .mp4 unless it ends so), a photo's is JPEG or PNG (OUT\n"
    "gets the photo's kind unless it ends in .jpg, .jpeg or .png).\n"
    "\n"
    "A PATH is a video or photo, or a folder: its MP4, MOV, M4V, JPEG, PNG, HEIC,\n"
    "HEIF, AVIF and WebP files, in all its subfolders, are taken in name order,\n"
    "leaving out the output folder and copies Obscurio made (names ending in\n"
    "-obscurio, -obscurio-2, ...). The copy of a HEIC, HEIF, AVIF or WebP photo is\n"
    "a JPEG.\n"
    "\n"
    "  -o OUT          where the copy of the one FILE goes\n"
    "  --out-dir DIR   the folder the copies go to\n"
    "  --effect E      blur (the default), pixelate or black\n"
    "  --keep N,...    faces to keep visible, numbered as scan lists them (one file only)\n"
    "  --json          one JSON line per file as it finishes\n"
    "  --upright-only  scan without the search for faces lying on their side, to\n"
    "                  measure what it costs\n"
    "  -h, --help      this text\n"
    "  --version       the program's version\n"
    "\n"
    "Ctrl+C, a hang-up, SIGQUIT and SIGTERM stop cleanly: the copy being written is\n"
    "removed and the batch ends.\n"
    "\n"
    "Exit status: 0 every file done, 1 a file or folder was refused or failed (the\n"
    "others are still done), 2 usage error, 128 + the signal's number when stopped\n"
    "(130 Ctrl+C, 129 hang-up, 131 SIGQUIT, 143 SIGTERM).\n";

static int usage(const std::string& why) {
    std::fprintf(stderr, "obscurio-cli: %s\nTry 'obscurio-cli --help' for more information.\n", why.c_str());
    return 2;
}

struct Options {
    std::string command;
    std::vector<std::string> paths;
    std::string output;  // -o
    std::string outDir;  // --out-dir
    Effect effect = Effect::Blur;
    std::vector<int32_t> keep;
    bool json = false;
    ScanOptions scan;
};

// "1,4,7" -> {1, 4, 7}, sorted, each once; false on anything else.
static bool parseKeep(const std::string& text, std::vector<int32_t>& out) {
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        out.push_back(std::stoi(item));
        at = comma + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Empty when the arguments make sense, else what is wrong with them.
static std::string parseOptions(const std::vector<std::string>& args, Options& o) {
    o.command = args[0];
    if (o.command != "scan" && o.command != "hide") return "unknown command: " + o.command;
    const bool hide = o.command == "hide";
    bool onlyPaths = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (onlyPaths || a.empty() || a[0] != '-') {
            o.paths.push_back(a);
        } else if (a == "--") {
            onlyPaths = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (!hide && a == "--upright-only") {
            o.scan.turnedSearches = false;
        } else if (hide && a == "-o" && hasValue) {
            o.output = args[++i];
        } else if (hide && a == "--out-dir" && hasValue) {
            o.outDir = args[++i];
        } else if (hide && a == "--effect" && hasValue) {
            const std::string& name = args[++i];
            if (name == "blur") {
                o.effect = Effect::Blur;
            } else if (name == "pixelate") {
                o.effect = Effect::Pixelate;
            } else if (name == "black") {
                o.effect = Effect::BlackBox;
            } else {
                return "unknown effect: " + name;
            }
        } else if (hide && a == "--keep" && hasValue) {
            if (!parseKeep(args[++i], o.keep)) return "--keep takes face numbers such as 0,3: " + args[i];
        } else {
            return "unexpected argument: " + a;
        }
    }
    if (o.paths.empty()) return o.command + " needs a FILE or a folder.";
    if (!hide) return "";
    if (o.output.empty() == o.outDir.empty()) return "hide needs either -o OUT (one file) or --out-dir DIR.";
    if (!o.output.empty() && o.paths.size() > 1) return "-o names the copy of one FILE; use --out-dir DIR for several.";
    return "";
}

// Runs body through the one job runner on a thread of its own, with the progress
// line kept fresh on a terminal.
static bool doStep(const char* title, const BatchStep& step, const JobBody& body, Failure& failure) {
    JobControl job;
    std::function<void()> refresh;
    const bool terminal = isatty(STDERR_FILENO);
    if (terminal) refresh = [&] { drawProgress(title, step, job); };
    const JobState state = runStep(body, job, refresh, 100);
    // The line goes once the step is over, so only the results stay on screen.
    if (terminal) std::fputs("\r\033[K", stderr);
    failure = Failure{job.jobMessage, job.jobFailedCall, job.jobFailedCode};
    return state == JobState::Done;
}

// A file's device and inode, to tell whether a copy would land on a file of the batch.
static std::pair<uint64_t, uint64_t> identity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {0, 0};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// What one file of a batch came to.
enum class Outcome { Done, Failed, Stopped, Usage };

struct Batch {
    const Options& options;
    std::set<std::pair<uint64_t, uint64_t>> sources;  // every readable file of the batch
    std::set<std::string> taken;                      // the copies' paths so far
};

static Outcome hideFile(Batch& batch, const BatchFile& file, ScanOutput& out, BatchStep step, Failure& failure) {
    const Options& o = batch.options;
    SaveRequest request;
    request.sourcePath = file.source;
    request.sourceStamp = out.videoInfo.file;  // the copy is made only from the file scanned
    request.effect = o.effect;
    request.isPhoto = out.scan.isPhoto != 0;
    request.photoColour = out.photoColour;
    const FileKind kind = request.isPhoto ? sniffFileKind(file.source) : FileKind::Video;
    if (o.outDir.empty()) {
        request.targetPath = fixSaveExtension(o.output, kind);
    } else {
        request.targetPath = batchTarget(o.outDir, file, kind, batch.taken);
    }
    request.keepVisible.assign(out.scan.tracks.size(), 0);
    for (int32_t face : o.keep) {
        const bool listed = std::any_of(out.scan.faces.begin(), out.scan.faces.end(),
                                        [&](const FaceItem& item) { return item.track == face; });
        if (!listed) {
            failure.sentence = "there is no face " + std::to_string(face) + " in " + step.name +
                               " (see obscurio-cli scan).";
            return Outcome::Usage;
        }
        request.keepVisible[size_t(face)] = 1;
    }
    if (!o.outDir.empty()) {
        const std::filesystem::path folder = std::filesystem::path(request.targetPath).parent_path();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            fail(failure, sentenceWith(kFolderCantBeMade, folder.string()), "mkdir", error.value());
            return Outcome::Failed;
        }
        if (batch.sources.count(identity(request.targetPath))) {
            fail(failure, sentenceWith(kCopyWouldReplaceASource, request.targetPath));
            return Outcome::Failed;
        }
    }

    const int64_t start = steadyMs();
    const int64_t cpuStart = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    if (!doStep(
            request.isPhoto ? kSavingPhoto : kSavingVideo, step,
            [&](JobControl& job, Failure& f) { return saveCopy(request, out.scan, out.photo, job, f); }, failure))
        return stopSignal() ? Outcome::Stopped : Outcome::Failed;
    HideResult result;
    result.output = request.targetPath;
    result.isPhoto = request.isPhoto;
    result.listed = out.scan.faces.size();
    result.kept = size_t(std::count(request.keepVisible.begin(), request.keepVisible.end(), 1));
    result.hidden = result.listed - result.kept + size_t(out.scan.smallCount);
    result.notes = out.videoNotes;
    result.seconds = double(steadyMs() - start) / 1000;
    result.cpuSeconds = double(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1e-9;
    reportHide(file.source, result, o.json);
    return Outcome::Done;
}

static Outcome doFile(Batch& batch, const BatchFile& file, BatchStep step, Failure& failure) {
    const bool hide = batch.options.command == "hide";
    const double share = step.share;
    if (hide) step.share = share / 2;
    ScanOutput out;
    const int64_t start = steadyMs();
    if (!doStep(
            kFindingFaces, step, [&](JobControl& job, Failure& f) { return scanFile(file.source, job, out, f, batch.options.scan); },
            failure))
        return stopSignal() ? Outcome::Stopped : Outcome::Failed;
    if (!hide) {
        reportScan(file.source, out, double(steadyMs() - start) / 1000, batch.options.json);
        return Outcome::Done;
    }
    step.before += share / 2;
    return hideFile(batch, file, out, step, failure);
}

static int runBatch(const Options& o) {
    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    collectBatch(o.paths, o.outDir, files, problems);
    // Until now nothing was written, so a signal could end the program at once
    // (a walk of a large archive takes its time); from here it stops cleanly.
    catchStopSignals();
    const size_t named = files.size() + problems.size();
    if (!o.output.empty() && (named != 1 || files.empty()))
        return usage("-o names the copy of one FILE; use --out-dir DIR for several.");
    if (!o.keep.empty() && named > 1) return usage("--keep needs a single FILE.");
    if (!o.outDir.empty()) {
        for (const BatchFile& file : files) {
            if (besideOriginal(o.outDir, file))
                return usage("the copy of " + file.source + " would go beside it; choose an --out-dir outside the "
                             "folders you hide.");
        }
    }

    Batch batch{o, {}, {}};
    double bytes = 0;
    std::vector<double> sizes;
    for (const BatchFile& file : files) {
        struct stat st {};
        const bool readable = stat(file.source.c_str(), &st) == 0;
        sizes.push_back(readable ? std::max(1.0, double(st.st_size)) : 1.0);
        bytes += sizes.back();
        if (readable) batch.sources.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    }

    size_t done = 0, failed = 0;
    for (const BatchProblem& problem : problems) {
        reportFailure(problem.path, problem.failure, o.json);
        ++failed;
    }
    bool stopped = false;
    double before = 0;
    for (size_t i = 0; i < files.size() && !stopped; ++i) {
        const BatchStep step{i, files.size(), std::filesystem::path(files[i].source).filename().string(), before,
                             sizes[i] / bytes};
        before += step.share;
        Failure failure;
        switch (doFile(batch, files[i], step, failure)) {
            case Outcome::Done:
                ++done;
                break;
            case Outcome::Failed:
                reportFailure(files[i].source, failure, o.json);
                ++failed;
                break;
            case Outcome::Stopped:
                stopped = true;
                break;
            case Outcome::Usage:
                return usage(failure.sentence);
        }
        stopped = stopped || stopSignal();
    }
    if (named > 1) reportSummary(named, done, failed, stopped);
    return stopped ? 128 + stopSignal() : failed > 0 ? 1 : 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("obscurio-cli %s\n", OBSCURIO_VERSION);
        return 0;
    }
    Options options;
    const std::string problem = parseOptions(args, options);
    if (!problem.empty()) return usage(problem);

    options.scan.reviewStill = false;
    // A file-size limit must be a write error the file's line reports, not a kill.
    signal(SIGXFSZ, SIG_IGN);
    return runBatch(options);
}
