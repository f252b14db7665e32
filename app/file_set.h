#pragma once
// app/file_set: the records of a set, several files opened at once (a drop of
// many files or a folder, a multiple choice in the open dialog, several names
// on the command line). Each file of the set has a row: its state, its
// sentence when it failed, and its own `OpenedFile` (scan and choices) while
// another file is on the review. The file on the review lives in `App::file`
// as a single file does, so the review works the same either way.
//
// Threads: the set's background scan has its own JobControl and thread, so a
// follow or a save of the shown file (on the App's one job thread) and the
// player run beside it. The scan thread writes only `scanJob` and the
// ScanOutput it was handed; everything else is the interface thread's.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/job_control.h"
#include "media/file_access.h"

struct OpenedFile;
struct ScanOutput;

// A row's life: Waiting -> Scanning -> Ready -> Saved, or Failed (with its
// sentence) from a scan or a save; Skipped is a file the window doesn't open.
enum class SetState : int32_t { Waiting = 0, Scanning = 1, Ready = 2, Saved = 3, Failed = 4, Skipped = 5 };

struct SetEntry {
    std::string path;                  // the file
    std::string mirror;                // the folder below Save all's folder its copy goes to (the batch walk's)
    FileKind kind = FileKind::Unreadable;  // by its first bytes, when the set opened
    SetState state = SetState::Waiting;
    std::string sentence;              // why it failed or is skipped
    int32_t faces = -1;                // faces listed once scanned
    bool reviewed = false;             // it was on the review, so `file` holds the person's choices
    std::shared_ptr<OpenedFile> file;  // its scan and choices while it is not on the review; null before
    std::string savedPath;             // the copy written
};

struct FileSet {
    std::vector<SetEntry> entries;     // empty: no set, one file as ever
    int32_t shown = -1;                // the entry on the review (its record is App::file); -1 none yet

    // --- The background scan: one file at a time, in list order
    JobControl scanJob;
    std::thread scanThread;            // empty when none runs
    int32_t scanning = -1;             // the entry being scanned; -1 none
    std::shared_ptr<ScanOutput> scanOut;  // what the running scan fills

    // --- Save all
    bool savingAll = false;            // the App's job is Save all
    std::atomic<int32_t> savingEntry{-1};  // the entry Save all works on (written by the job thread)
    std::string outDir;                // the folder Save all writes to
};

inline bool isSet(const FileSet& set) { return !set.entries.empty(); }
