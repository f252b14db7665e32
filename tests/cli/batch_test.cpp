// obscurio-cli over an archive: one result per file, damaged files reported in
// the program's words while the rest are done, copies mirrored under the output
// folder and never beside an original, Ctrl+C ending the batch, GNU parallel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/sentences.h"
#include "tests/cli/run_cli.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

// Each JSON line of out by its "file"; a file reported twice fails the test.
std::map<std::string, nlohmann::json> linesByFile(const std::string& out) {
    std::map<std::string, nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "not one JSON object: " << line;
        if (parsed.is_discarded()) continue;
        const std::string file = parsed.value("file", "");
        EXPECT_FALSE(lines.count(file)) << file << " reported twice";
        lines[file] = parsed;
    }
    return lines;
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(entry.path(), root).string());
    return found;
}

// An archive of links to the shared fixtures: two good photos under one stem, a
// third elsewhere, three damaged videos, a link to nothing, and a file that is
// neither video nor photo.
fs::path makeArchive(const fs::path& root) {
    const fs::path archive = root / "archive";
    fs::create_directories(archive / "people");
    fs::create_directories(archive / "broken");
    fs::create_symlink(sharedPath("testdata/photos/obama.jpg"), archive / "obama.jpg");
    fs::create_symlink(sharedPath("testdata/photos/two_people.jpg"), archive / "people/two_people.jpg");
    fs::create_symlink(sharedPath("testdata/photos/obama.jpg"), archive / "people/two_people.jpeg");
    for (const char* name : {"notavideo.mp4", "zero.mp4", "truncated-nomoov.mp4"})
        fs::create_symlink(sharedPath(std::string("testdata/videos/") + name), archive / "broken" / name);
    fs::create_symlink(root / "nowhere.mp4", archive / "broken/gone.mp4");
    fs::create_symlink(sharedPath("testdata/videos/README.md"), archive / "README.md");
    return archive;
}

}  // namespace

TEST(CliBatch, HidesAFolderAndReportsEachDamagedFileWithItsSentence) {
    const fs::path root = freshTempDir("batch-hide");
    const fs::path archive = makeArchive(root);
    const std::set<std::string> before = filesUnder(archive);
    const fs::path out = root / "hidden";

    CliRun run = runCli("hide " + shellQuoted(archive.string()) + " --out-dir " + shellQuoted(out.string()) +
                            " --effect pixelate --json",
                        root.string());
    EXPECT_EQ(run.status, 1) << "some files failed";
    const auto lines = linesByFile(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;

    const std::string a = archive.string();
    const std::map<std::string, std::string> errors = {
        {a + "/broken/notavideo.mp4", kOpensWhichFiles},
        {a + "/broken/zero.mp4", kOpensWhichFiles},
        {a + "/broken/truncated-nomoov.mp4", kVideoHasNoIndex},
        {a + "/broken/gone.mp4", kFileCantBeFoundOrRead},
    };
    for (const auto& [file, sentence] : errors) {
        ASSERT_TRUE(lines.count(file)) << file;
        EXPECT_EQ(lines.at(file).value("error", ""), sentence) << file;
    }
    EXPECT_EQ(lines.at(a + "/broken/gone.mp4")["failedCall"], nlohmann::json::array({"open", ENOENT}));
    const std::map<std::string, fs::path> copies = {
        {a + "/obama.jpg", out / "archive/obama-obscurio.jpg"},
        {a + "/people/two_people.jpeg", out / "archive/people/two_people-obscurio.jpg"},
        {a + "/people/two_people.jpg", out / "archive/people/two_people-obscurio-2.jpg"},
    };
    for (const auto& [file, copy] : copies) {
        ASSERT_TRUE(lines.count(file)) << file;
        const nlohmann::json& line = lines.at(file);
        EXPECT_FALSE(line.contains("error")) << line;
        EXPECT_EQ(line.value("output", ""), copy.string());
        EXPECT_EQ(line.value("kind", ""), "photo");
        EXPECT_GE(line.value("hidden", 0), 1) << line;
        EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
    }
    EXPECT_EQ(filesUnder(out), (std::set<std::string>{"archive", "archive/obama-obscurio.jpg", "archive/people",
                                                      "archive/people/two_people-obscurio.jpg",
                                                      "archive/people/two_people-obscurio-2.jpg"}));
    EXPECT_EQ(filesUnder(archive), before) << "nothing is written among the originals";
    EXPECT_NE(run.err.find("7 files: 3 done, 4 failed."), std::string::npos) << run.err;
}

TEST(CliBatch, TextReportsNameTheFileAndAllDoneExitsZero) {
    const fs::path root = freshTempDir("batch-text");
    const std::string good = shellQuoted(sharedPath("testdata/photos/obama.jpg"));
    const std::string bad = sharedPath("testdata/videos/zero.mp4");

    CliRun scan = runCli("scan " + good + " " + shellQuoted(sharedPath("testdata/photos/32bit.png")), root.string());
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("obama.jpg: photo, 910 x 1137"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("32bit.png: photo, 626 x 1200"), std::string::npos) << scan.out;
    EXPECT_NE(scan.err.find("2 files done."), std::string::npos) << scan.err;

    CliRun mixed = runCli("scan " + good + " " + shellQuoted(bad), root.string());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find(bad + ": " + kOpensWhichFiles), std::string::npos) << mixed.err;
    EXPECT_NE(mixed.err.find("2 files: 1 done, 1 failed."), std::string::npos) << mixed.err;
}

TEST(CliBatch, RefusesAnOutputFolderThatPutsCopiesBesideTheirOriginals) {
    const fs::path root = freshTempDir("batch-beside");
    const fs::path archive = makeArchive(root);
    const std::set<std::string> before = filesUnder(root);
    for (const std::string& args : {"hide " + shellQuoted(archive.string()) + " --out-dir " + shellQuoted(root.string()),
                                   "hide " + shellQuoted((archive / "obama.jpg").string()) + " --out-dir " +
                                       shellQuoted(archive.string()),
                                   "hide " + shellQuoted(archive.string()) + " --out-dir " + shellQuoted(root.string() + "/.")}) {
        CliRun run = runCli(args, root.string());
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("would go beside it"), std::string::npos) << run.err;
        std::set<std::string> after = filesUnder(root);
        after.erase("stderr.txt");
        EXPECT_EQ(after, before) << args;
    }
}

TEST(CliBatch, UsageErrorsOfBatches) {
    const fs::path root = freshTempDir("batch-usage");
    const std::string photo = shellQuoted(sharedPath("testdata/photos/obama.jpg"));
    const std::string photos = shellQuoted(sharedPath("testdata/photos"));
    const std::string out = shellQuoted((root / "out").string());
    for (const std::string& args : {"hide " + photo, "hide " + photo + " -o a.jpg --out-dir " + out,
                                   "hide " + photo + " " + photo + " -o a.jpg", "hide " + photos + " -o a.jpg",
                                   "hide " + photos + " --out-dir " + out + " --keep 0", "scan --out-dir " + out + " " + photo,
                                   std::string("scan")}) {
        CliRun run = runCli(args, root.string());
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("obscurio-cli: "), std::string::npos) << args;
    }
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST(CliBatch, HelpAndVersionGoToStandardOutput) {
    const fs::path root = freshTempDir("batch-help");
    CliRun help = runCli("--help", root.string());
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--out-dir", "--json", "--effect", "--keep", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    CliRun version = runCli("--version", root.string());
    EXPECT_EQ(version.status, 0);
    const std::string prefix = "obscurio-cli ";
    ASSERT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    const std::string number = version.out.substr(prefix.size());
    const size_t dot = number.find('.');
    ASSERT_NE(dot, std::string::npos) << version.out;
    EXPECT_GT(dot, 0u) << version.out;
    EXPECT_GT(number.size(), dot + 2) << version.out;
    EXPECT_EQ(number.find_first_not_of("0123456789", 0), dot) << version.out;
    EXPECT_EQ(number.find_first_not_of("0123456789", dot + 1), number.size() - 1) << version.out;
    EXPECT_EQ(number.back(), '\n') << version.out;
}

// Ctrl+C during the second of three files: that file is dropped cleanly, the
// third is never started, and the program says so and exits 130.
TEST(CliBatch, CtrlCEndsTheBatch) {
    const fs::path root = freshTempDir("batch-stop");
    const fs::path out = root / "out";
    int pipeOut[2];
    ASSERT_EQ(pipe(pipeOut), 0);
    const std::string errFile = (root / "stderr.txt").string();
    const std::string cli = buildPath("obscurio-cli");
    std::vector<std::string> args = {cli, "hide", sharedPath("testdata/photos/obama.jpg"),
                                     sharedPath("testdata/videos/hamilton.mp4"), sharedPath("testdata/photos/32bit.png"),
                                     "--out-dir", out.string(), "--json"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeOut[1], STDOUT_FILENO);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
        close(pipeOut[0]);
        execv(cli.c_str(), argv.data());
        _exit(127);
    }
    close(pipeOut[1]);
    std::string first;
    char c;
    while (read(pipeOut[0], &c, 1) == 1 && c != '\n') first += c;
    kill(child, SIGINT);
    std::string rest;
    while (read(pipeOut[0], &c, 1) == 1) rest += c;
    close(pipeOut[0]);
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(first.find("obama-obscurio.jpg"), std::string::npos) << first;
    EXPECT_EQ(rest, "") << "nothing is reported after the stop";
    EXPECT_EQ(filesUnder(out), (std::set<std::string>{"obama-obscurio.jpg"}));
    std::ifstream err(errFile);
    const std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(text.find("Stopped: 1 of 3 files done, 0 failed."), std::string::npos) << text;
}

// GNU parallel, one job per file, as the README shows: every file has exactly
// one result line, and the damaged ones carry their sentence.
TEST(CliBatch, GnuParallelGivesOneResultLinePerFile) {
    const fs::path root = freshTempDir("batch-parallel");
    const std::map<std::string, std::string> files = {
        {sharedPath("testdata/photos/obama.jpg"), ""},
        {sharedPath("testdata/photos/two_people.jpg"), ""},
        {sharedPath("testdata/videos/signing.mp4"), ""},
        {sharedPath("testdata/videos/notavideo.mp4"), kOpensWhichFiles},
        {sharedPath("testdata/videos/zero.mp4"), kOpensWhichFiles},
        {sharedPath("testdata/videos/truncated-nomoov.mp4"), kVideoHasNoIndex},
        {sharedPath("testdata/videos/big-5k.mp4"), kVideoTooBig},
    };
    std::string names;
    for (const auto& [file, sentence] : files) {
        names += ' ';
        names += shellQuoted(file);
    }
    CliRun run = runCommand("parallel --will-cite -j2 " + shellQuoted(buildPath("obscurio-cli")) + " scan --json {} :::" +
                                names,
                            root.string());
    EXPECT_EQ(run.status, 4) << "parallel's status is the number of failed jobs";
    const auto lines = linesByFile(run.out);
    ASSERT_EQ(lines.size(), files.size()) << run.out << run.err;
    for (const auto& [file, sentence] : files) {
        ASSERT_TRUE(lines.count(file)) << file;
        if (sentence.empty()) {
            EXPECT_TRUE(lines.at(file).contains("faces")) << lines.at(file);
        } else {
            EXPECT_EQ(lines.at(file).value("error", ""), sentence) << file;
        }
    }
}
