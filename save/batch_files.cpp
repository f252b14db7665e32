// save/batch_files: expands named paths into a batch and names the
// copies (main thread).
#include "save/batch_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/sentences.h"
#include "save/save_name.h"

namespace fs = std::filesystem;

std::string sentenceWith(const char* format, const std::string& text) {
    std::string out(size_t(std::snprintf(nullptr, 0, format, text.c_str())), '\0');
    std::snprintf(out.data(), out.size() + 1, format, text.c_str());
    return out;
}

static bool isMediaName(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "mp4" || ext == "mov" || ext == "m4v" || ext == "jpg" || ext == "jpeg" || ext == "png" ||
           ext == "heic" || ext == "heif" || ext == "avif" || ext == "webp";
}

static bool sameFolder(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The name a named folder keeps below the output folder: its own, or for "."
// and the like the name of the folder it stands for.
static std::string folderName(const std::string& path) {
    std::string name = fs::path(path).lexically_normal().filename().string();
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        name = fs::canonical(path, error).filename().string();
    }
    return name;
}

// A copy Obscurio made: a stem ending in "-obscurio" or "-obscurio-N". Hiding one
// again would only make "-obscurio-obscurio", so walks leave them out.
static bool isCopyName(const std::string& name) {
    std::string stem = name.substr(0, name.find_last_of('.'));
    const size_t dash = stem.find_last_of('-');
    if (dash != std::string::npos && dash + 1 < stem.size() &&
        stem.find_first_not_of("0123456789", dash + 1) == std::string::npos)
        stem.resize(dash);
    const std::string tail = "-obscurio";
    return stem.size() > tail.size() && stem.compare(stem.size() - tail.size(), tail.size(), tail) == 0;
}

// Every folder below the named one is opened on its own, so one that can't be
// read is reported and the walk goes on with the others. Links to folders are
// not followed (they could lead in a circle).
static void walkFolder(const std::string& folder, const std::string& skip, std::vector<BatchFile>& files,
                       std::vector<BatchProblem>& problems) {
    const std::string top = folderName(folder);
    std::vector<BatchFile> found;
    std::vector<BatchProblem> leftOut;
    std::vector<fs::path> pending{fs::path(folder)};
    while (!pending.empty()) {
        const fs::path dir = std::move(pending.back());
        pending.pop_back();
        const bool named = dir == fs::path(folder);
        std::error_code error;
        fs::directory_iterator it(dir, error), end;
        const char* call = error ? "opendir" : "readdir";
        for (; !error && it != end; it.increment(error)) {
            const fs::path& path = it->path();
            const std::string name = path.filename().string();
            std::error_code typeError;
            const bool isDir = it->is_directory(typeError) && !it->is_symlink(typeError);
            if (name[0] == '.' || (isDir && !skip.empty() && sameFolder(path.string(), skip))) continue;
            if (isDir) {
                pending.push_back(path);
                continue;
            }
            if (!isMediaName(name) || isCopyName(name) || it->is_directory(typeError)) continue;
            const fs::path below = path.lexically_relative(folder).parent_path();
            found.push_back({path.string(), below.empty() ? top : (fs::path(top) / below).string()});
        }
        if (error) {
            const char* sentence = named ? kFolderCantBeRead : kFolderLeftOut;
            leftOut.push_back({dir.string(), {sentenceWith(sentence, dir.string()), call, error.value()}});
        }
    }
    std::sort(leftOut.begin(), leftOut.end(), [](const BatchProblem& a, const BatchProblem& b) { return a.path < b.path; });
    problems.insert(problems.end(), leftOut.begin(), leftOut.end());
    if (found.empty() && leftOut.empty()) {
        problems.push_back({folder, {sentenceWith(kNoVideosOrPhotosIn, folder)}});
        return;
    }
    std::sort(found.begin(), found.end(), [](const BatchFile& a, const BatchFile& b) { return a.source < b.source; });
    files.insert(files.end(), found.begin(), found.end());
}

void collectBatch(const std::vector<std::string>& paths, const std::string& skip, std::vector<BatchFile>& files,
                  std::vector<BatchProblem>& problems) {
    for (const std::string& path : paths) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            walkFolder(path, skip, files, problems);
        } else {
            // Anything else is tried as a file, so the scan says in its own words what is wrong with it.
            files.push_back({path, ""});
        }
    }
}

std::string batchTarget(const std::string& outDir, const BatchFile& file, FileKind kind, std::set<std::string>& taken) {
    const std::string name = fs::path(defaultSaveName(file.source, kind)).filename().string();
    const fs::path folder = file.mirror.empty() ? fs::path(outDir) : fs::path(outDir) / file.mirror;
    std::string target = (folder / name).string();
    const size_t dot = name.find_last_of('.');
    for (int n = 2; taken.count(target); ++n)
        target = (folder / (name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot))).string();
    taken.insert(target);
    return target;
}

bool besideOriginal(const std::string& outDir, const BatchFile& file) {
    const fs::path folder = file.mirror.empty() ? fs::path(outDir) : fs::path(outDir) / file.mirror;
    fs::path source = fs::path(file.source).parent_path();
    if (source.empty()) source = ".";
    return sameFolder(folder.string(), source.string());
}
