#pragma once
// save/batch_files: which files a batch works on and where each copy goes
// under an output folder (obscurio-cli's hide --out-dir and the window's
// "Save all" share it). A file named is always taken; a named folder
// gives its videos and photos (MP4, MOV, M4V, JPEG, PNG, HEIC, HEIF, AVIF and
// WebP by name; hidden entries, the output folder and copies Obscurio made left
// out) from all its subfolders, in name order. Copies mirror the
// named paths under the output folder, as cp -r would: clips/a/b.mov becomes
// OUT/clips/a/b-obscurio.mp4. Any one thread; keeps nothing.
#include <set>
#include <string>
#include <vector>

#include "base/failure.h"
#include "media/file_access.h"

struct BatchFile {
    std::string source;  // the path to read
    std::string mirror;  // the folder below the output folder its copy goes to; empty: the output folder itself
};

// A named folder the batch cannot take (all or part of), and why.
struct BatchProblem {
    std::string path;
    Failure failure;
};

// format with the one %s filled by text, however long.
std::string sentenceWith(const char* format, const std::string& text);

// Expands the named paths into files, in the order named. A named folder that
// holds no videos or photos becomes a problem, and so does each folder the walk
// can't read (the rest is still walked). The folder skip (the output folder,
// when it exists) is never walked into, wherever it is below a named folder.
void collectBatch(const std::vector<std::string>& paths, const std::string& skip, std::vector<BatchFile>& files,
                  std::vector<BatchProblem>& problems);

// outDir / mirror / the file name of the copy's default name, kind being what
// the file was found to be; when an earlier file of the batch already took that
// path, "-2", "-3" ... after "-obscurio". Adds the path it returns to taken.
std::string batchTarget(const std::string& outDir, const BatchFile& file, FileKind kind, std::set<std::string>& taken);

// The folder a copy would be written to is the folder its original is in.
bool besideOriginal(const std::string& outDir, const BatchFile& file);
