#pragma once
// cli/batch/report: what obscurio-cli prints for each file and for the batch:
// the faces a scan found, the copy a hide wrote, a refusal, as text for people
// or as one JSON line per file for programs (GNU parallel, a batch scheduler),
// and the closing summary. A JSON line is written whatever bytes a file name
// holds: a name that is not UTF-8 gets a second member with its exact bytes in
// base64 ("fileBase64", "outputBase64"). Main thread; writes standard output and
// error.
#include <cstddef>
#include <string>

#include "base/failure.h"
#include "scan/scan_job.h"

// The counts a finished hide reports.
struct HideResult {
    std::string output;
    bool isPhoto = false;
    size_t listed = 0;  // faces in the scan's grid
    size_t hidden = 0;  // listed faces not kept, plus the small or brief ones
    size_t kept = 0;
    std::string notes;  // what the window says under the picture (sound converted, colours, ...)
    double seconds = 0;     // the save's own wall time
    double cpuSeconds = 0;  // and the process's CPU time during it (the scan's threads have ended)
};

// One file's line or block, on standard output; JSON lines are flushed at once.
void reportScan(const std::string& path, const ScanOutput& out, double seconds, bool json);
void reportHide(const std::string& path, const HideResult& result, bool json);
// A file the batch could not do: a JSON line on standard output (with the
// failed call and its code, when one failed), or the path and the sentence on
// standard error.
void reportFailure(const std::string& path, const Failure& failure, bool json);

// "7 files: 5 done, 2 failed." and the like, on standard error.
void reportSummary(size_t files, size_t done, size_t failed, bool stopped);
