// obscurio-cli over an archive: one result per file, damaged files reported in
// the program's words while the rest are done, copies mirrored under the output
// folder and never beside an original, signals ending the batch, GNU parallel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "tests/cli/tiny_media.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

// Each JSON line of out by its "file"; a file reported twice fails the test.
std::map<std::string, nlohmann::json> linesByFile(const std::string& out) {
    std::map<std::string, nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, a bad line comes back as discarded, so it fails one check
        // and the lines after it are still read.
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "not one JSON object: " << line;
        if (parsed.is_discarded()) continue;
        // A line without "file" is kept under the empty name.
        const std::string file = parsed.value("file", "");
        EXPECT_FALSE(lines.count(file)) << file << " reported twice";
        lines[file] = parsed;
    }
    return lines;
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> found;
    // Folders are listed as well as files, so a stray empty folder shows in a comparison.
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
    // The same stem as the link above but another extension. Both copies want the name
    // two_people-obscurio.jpg, so one of them has to be numbered.
    fs::create_symlink(sharedPath("testdata/photos/obama.jpg"), archive / "people/two_people.jpeg");
    for (const char* name : {"notavideo.mp4", "zero.mp4", "truncated-nomoov.mp4"})
        fs::create_symlink(sharedPath(std::string("testdata/videos/") + name), archive / "broken" / name);
    // The target is never made, and create_symlink does not mind; opening the link then fails with
    // ENOENT.
    fs::create_symlink(root / "nowhere.mp4", archive / "broken/gone.mp4");
    // The walk passes over this one, which leaves seven files: three photos and the four in
    // broken.
    fs::create_symlink(sharedPath("testdata/videos/README.md"), archive / "README.md");
    return archive;
}

std::string base64Decoded(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t value = kDigits.find(c);
        if (value == std::string::npos) break;  // the padding
        // Each character adds 6 bits. Earlier bits are not cleared: they drop off the top of the
        // 32-bit value or are masked away below.
        bits = (bits << 6) | uint32_t(value);
        // count is the number of bits read but not yet written. For "TWFu", T (19) leaves 6
        // waiting; W (22) makes 12, so the upper 8 give 77, which is 'M', and 4 stay waiting. F
        // and u then complete 'a' and 'n'.
        if ((count += 6) >= 8) out += char((bits >> (count -= 8)) & 0xFF);
    }
    return out;
}

// The exact name a JSON line gives under key: its base64 form when there is one.
std::string nameIn(const nlohmann::json& line, const std::string& key) {
    // The base64 form holds the exact bytes, so it goes before the plain key when both are there.
    if (line.contains(key + "Base64")) return base64Decoded(line[key + "Base64"]);
    return line.value(key, "");
}

// Folders made unreadable for a test, readable again when it ends, so the next
// run can clear them away.
struct Unreadable {
    std::vector<fs::path> folders;
    explicit Unreadable(std::vector<fs::path> list) : folders(std::move(list)) {
        // Mode 0 takes away listing and entering alike, so whatever a test needs inside must be
        // written before this object is made.
        for (const fs::path& f : folders) chmod(f.c_str(), 0);
    }
    // Also runs when a failed ASSERT or a skip leaves the test early.
    ~Unreadable() {
        for (const fs::path& f : folders) chmod(f.c_str(), 0755);
    }
};

// What runs a command without the power to read any folder: as root, the
// capabilities that pass over permissions are dropped.
std::string withoutOverride() {
    // Root normally gets past the permission bits through these two capabilities. Dropping them
    // from the bounding set keeps the started program from having them. The text ends in a space
    // so it can go straight in front of a command, and it is empty for other users.
    return geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
}

}  // namespace

TEST(CliBatch, HidesAFolderAndReportsEachDamagedFileWithItsSentence) {
    const fs::path root = freshTempDir("batch-hide");
    const fs::path archive = makeArchive(root);
    // Taken before the run, to be compared with the folder afterwards.
    const std::set<std::string> before = filesUnder(archive);
    const fs::path out = root / "hidden";

    CliRun run = runCli("hide " + shellQuoted(archive.string()) + " --out-dir " + shellQuoted(out.string()) +
                            " --effect pixelate --json",
                        root.string());
    // One damaged file is enough for status 1, although the good ones were done.
    EXPECT_EQ(run.status, 1) << "some files failed";
    const auto lines = linesByFile(run.out);
    // README.md gets no line, not even an error.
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
    // The call comes as a pair, its name and the errno value, next to the sentence meant for
    // people.
    EXPECT_EQ(lines.at(a + "/broken/gone.mp4")["failedCall"], nlohmann::json::array({"open", ENOENT}));
    // Files are taken in name order and .jpeg sorts before .jpg, so the .jpeg gets the plain name
    // and the .jpg gets -2.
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
    // The full listing also shows that no half-written file was left and that no broken folder was
    // made for files that all failed.
    EXPECT_EQ(filesUnder(out), (std::set<std::string>{"archive", "archive/obama-obscurio.jpg", "archive/people",
                                                      "archive/people/two_people-obscurio.jpg",
                                                      "archive/people/two_people-obscurio-2.jpg"}));
    EXPECT_EQ(filesUnder(archive), before) << "nothing is written among the originals";
    EXPECT_NE(run.err.find("7 files: 3 done, 4 failed."), std::string::npos) << run.err;
}

// A folder the walk can't enter is reported in its own line, whichever place it
// has among the others, and everything readable is still done.
TEST(CliBatch, EveryFolderThatCantBeReadIsReportedAndTheRestIsDone) {
    const fs::path root = freshTempDir("batch-unreadable");
    // tree has photos before, in and after its locked folder in name order; shut has nothing but a
    // locked folder.
    const fs::path tree = root / "tree", shut = root / "shut";
    for (const fs::path& photo : {tree / "0.png", tree / "a/1.png", tree / "locked/2.png", tree / "z/3.png",
                                  shut / "locked/4.png"}) {
        fs::create_directories(photo.parent_path());
        ASSERT_TRUE(makeTinyPhoto(photo.string())) << photo;
    }
    // Comes after the photos are written, since nothing could be put into the folders any more.
    const Unreadable locked({tree / "locked", shut / "locked"});
    // Two trials: the first sees whether the prefix itself works here, the second whether ls is
    // really refused. If either fails, the test would prove nothing, so it is skipped.
    if (runCommand(withoutOverride() + "true", root.string()).status != 0 ||
        runCommand(withoutOverride() + "ls " + shellQuoted((tree / "locked").string()), root.string()).status == 0)
        GTEST_SKIP() << "no folder can be made unreadable here";

    const fs::path out = root / "out";
    CliRun run = runCommand(withoutOverride() + shellQuoted(buildPath("obscurio-cli")) + " hide " +
                                shellQuoted(tree.string()) + " " + shellQuoted(shut.string()) + " --out-dir " +
                                shellQuoted(out.string()) + " --json",
                            root.string());
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = linesByFile(run.out);
    for (const fs::path& folder : {tree / "locked", shut / "locked"}) {
        ASSERT_TRUE(lines.count(folder.string())) << run.out;
        const nlohmann::json& line = lines.at(folder.string());
        char sentence[512];
        // kFolderLeftOut is a format string that takes the folder's path.
        std::snprintf(sentence, sizeof sentence, kFolderLeftOut, folder.c_str());
        EXPECT_EQ(line.value("error", ""), sentence);
        // The folder stands in "file" like any other input, and the pair says that opendir was
        // refused with EACCES.
        EXPECT_EQ(line["failedCall"], nlohmann::json::array({"opendir", EACCES}));
    }
    for (const char* name : {"0.png", "a/1.png", "z/3.png"})
        EXPECT_TRUE(lines.count((tree / name).string()) && !lines.at((tree / name).string()).contains("error"))
            << name << "\n" << run.out;
    // Three photos and two locked folders. A sixth line would mean that shut was also reported as
    // having no videos or photos.
    EXPECT_EQ(lines.size(), 5u) << "a folder whose only subfolder can't be read is not called empty\n" << run.out;

    // Without --json the same problem goes to standard error, as the path followed by its
    // sentence.
    CliRun text = runCommand(withoutOverride() + shellQuoted(buildPath("obscurio-cli")) + " scan " +
                                 shellQuoted(tree.string()),
                             root.string());
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find((tree / "locked").string() + ": The folder "), std::string::npos) << text.err;
}

// A file name is data: a name that is not UTF-8 still gets its JSON line, and
// the line gives the exact bytes back.
TEST(CliBatch, JsonLinesHoldAnyFileName) {
    const fs::path root = freshTempDir("batch-names");
    const fs::path in = root / "in";
    fs::create_directories(in);
    // The bytes FF and FE never occur in UTF-8, so the first and last names can't stand in JSON as
    // they are. The middle one is not ASCII but is valid UTF-8, so it needs no second form.
    const std::string latin1 = "b\xFF\xFE.png", accented = "d\xC3\xA9.png", broken = "c\xFF.mp4";
    for (const std::string& name : {std::string("a.png"), latin1, accented})
        ASSERT_TRUE(makeTinyPhoto((in / name).string()));
    std::ofstream(in / broken) << "not a video";

    for (const std::string command : {"scan", "hide"}) {
        // Only hide gets an output folder; scan refuses that option as a usage error.
        CliRun run = runCli(command + " " + shellQuoted(in.string()) + " --json" +
                                (command == "hide" ? " --out-dir " + shellQuoted((root / "out").string()) : ""),
                            root.string());
        EXPECT_EQ(run.status, 1) << command << ": one file is refused";
        std::set<std::string> names;
        std::istringstream text(run.out);
        for (std::string line; std::getline(text, line);) {
            const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
            ASSERT_FALSE(parsed.is_discarded()) << line;
            const std::string name = nameIn(parsed, "file");
            names.insert(name);
            // Decided from the name read back, so both a missing and a needless base64 form are
            // caught below.
            const bool utf8 = name == (in / "a.png").string() || name == (in / accented).string();
            // The base64 key must be there exactly when the name is not UTF-8.
            EXPECT_NE(parsed.contains("fileBase64"), utf8) << line;
            if (parsed.contains("output")) {
                EXPECT_TRUE(fs::is_regular_file(nameIn(parsed, "output"))) << line;
            }
            if (name == (in / latin1).string() && command == "hide") {
                // The copy's name on the disk keeps the odd bytes too; they are not replaced by
                // other characters.
                EXPECT_EQ(nameIn(parsed, "output"), (root / "out/in/b\xFF\xFE-obscurio.png").string());
            }
        }
        // Comparing whole sets shows that all four names came back byte for byte, the refused
        // file's included.
        EXPECT_EQ(names, (std::set<std::string>{(in / "a.png").string(), (in / latin1).string(),
                                                (in / accented).string(), (in / broken).string()}))
            << command;
    }
}

// A later run with another output folder inside the archive does not hide the
// copies an earlier run left there again.
TEST(CliBatch, AnEarlierRunsCopiesAreNotHiddenAgain) {
    const fs::path root = freshTempDir("batch-rerun");
    const fs::path tree = root / "tree";
    for (const fs::path& photo : {tree / "a.png", tree / "sub/b.png"}) {
        fs::create_directories(photo.parent_path());
        ASSERT_TRUE(makeTinyPhoto(photo.string()));
    }
    // During the second run, first holds copies that lie in the walked tree but outside the run's
    // own output folder.
    for (const char* out : {"first", "second"}) {
        CliRun run = runCli("hide " + shellQuoted(tree.string()) + " --out-dir " + shellQuoted((tree / out).string()) +
                                " --json",
                            root.string());
        EXPECT_EQ(run.status, 0) << run.err;
        const auto lines = linesByFile(run.out);
        // Two lines mean that only the originals were taken; with the earlier copies there would
        // be four.
        EXPECT_EQ(lines.size(), 2u) << out << "\n" << run.out;
        EXPECT_EQ(filesUnder(tree / out), (std::set<std::string>{"tree", "tree/a-obscurio.png", "tree/sub",
                                                                 "tree/sub/b-obscurio.png"}))
            << out;
    }
}

// Nothing sleeps on the way from one file to the next: a batch of small photos
// makes no sleeping call at all, so it runs as fast as the work allows.
TEST(CliBatch, ABatchNeverSleepsBetweenFiles) {
    const fs::path root = freshTempDir("batch-nosleep");
    // Tracing may be forbidden or strace not installed; either way there is nothing to measure.
    if (runCommand("strace -o /dev/null true", root.string()).status != 0)
        GTEST_SKIP() << "strace can't trace here";
    fs::create_directories(root / "many");
    ASSERT_TRUE(makeTinyPhoto((root / "many/0.png").string()));
    // Twenty files give many steps from one file to the next, and copies of one tiny photo keep
    // the work short.
    for (int i = 1; i < 20; ++i) fs::copy_file(root / "many/0.png", root / "many" / (std::to_string(i) + ".png"));
    // strace writes here, apart from the program's own output. With -f it follows threads and
    // children as well, and -qq drops its own notices, so the file stays empty unless a sleeping
    // call was made.
    const fs::path trace = root / "trace.txt";
    // The leak checker of a sanitizer build can't work under a tracer.
    CliRun run = runCommand("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e trace=nanosleep,clock_nanosleep -o " +
                                shellQuoted(trace.string()) + " " +
                                shellQuoted(buildPath("obscurio-cli")) + " hide " + shellQuoted((root / "many").string()) +
                                " --out-dir " + shellQuoted((root / "out").string()) + " --json",
                            root.string());
    EXPECT_EQ(run.status, 0) << run.err;
    // Makes sure the whole batch ran; a program that stopped early would also have an empty trace.
    EXPECT_EQ(linesByFile(run.out).size(), 20u);
    std::ifstream in(trace);
    const std::string calls((std::istreambuf_iterator<char>(in)), {});
    // Compared as text so that a failure prints the calls that were made.
    EXPECT_EQ(calls, "");
}

TEST(CliBatch, TextReportsNameTheFileAndAllDoneExitsZero) {
    const fs::path root = freshTempDir("batch-text");
    const std::string good = shellQuoted(sharedPath("testdata/photos/obama.jpg"));
    // Kept unquoted, because the path is also looked for in the error text; it is quoted only
    // where it goes into a command.
    const std::string bad = sharedPath("testdata/videos/zero.mp4");

    CliRun scan = runCli("scan " + good + " " + shellQuoted(sharedPath("testdata/photos/32bit.png")), root.string());
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("obama.jpg: photo, 910 x 1137"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("32bit.png: photo, 626 x 1200"), std::string::npos) << scan.out;
    // When nothing failed the summary has this short form; the failed count appears only in the
    // mixed run below.
    EXPECT_NE(scan.err.find("2 files done."), std::string::npos) << scan.err;

    CliRun mixed = runCli("scan " + good + " " + shellQuoted(bad), root.string());
    EXPECT_EQ(mixed.status, 1);
    // In text mode results go to standard output, while a failed file's path and sentence go to
    // standard error.
    EXPECT_NE(mixed.err.find(bad + ": " + kOpensWhichFiles), std::string::npos) << mixed.err;
    EXPECT_NE(mixed.err.find("2 files: 1 done, 1 failed."), std::string::npos) << mixed.err;
}

TEST(CliBatch, RefusesAnOutputFolderThatPutsCopiesBesideTheirOriginals) {
    const fs::path root = freshTempDir("batch-beside");
    const fs::path archive = makeArchive(root);
    // The whole root is listed, not only the archive, so a copy written anywhere in it would show.
    const std::set<std::string> before = filesUnder(root);
    // Three ways to the same clash: a folder whose mirror falls on itself, as root plus archive is
    // the archive; a single file sent to its own folder; and the first case again with the output
    // folder spelled with a trailing "/.".
    for (const std::string& args : {"hide " + shellQuoted(archive.string()) + " --out-dir " + shellQuoted(root.string()),
                                   "hide " + shellQuoted((archive / "obama.jpg").string()) + " --out-dir " +
                                       shellQuoted(archive.string()),
                                   "hide " + shellQuoted(archive.string()) + " --out-dir " + shellQuoted(root.string() + "/.")}) {
        CliRun run = runCli(args, root.string());
        // Status 2 is for a command that is refused as a whole, as opposed to 1 for files that
        // failed.
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("would go beside it"), std::string::npos) << run.err;
        std::set<std::string> after = filesUnder(root);
        // The run's captured error text, which was not there when the first listing was made.
        after.erase("stderr.txt");
        EXPECT_EQ(after, before) << args;
    }
}

TEST(CliBatch, UsageErrorsOfBatches) {
    const fs::path root = freshTempDir("batch-usage");
    const std::string photo = shellQuoted(sharedPath("testdata/photos/obama.jpg"));
    const std::string photos = shellQuoted(sharedPath("testdata/photos"));
    const std::string out = shellQuoted((root / "out").string());
    // In order: hide with nowhere to write, with both kinds of target, with one output name for
    // two files and then for a folder, and with --keep for a folder; then scan with an output
    // folder, and scan with no input.
    for (const std::string& args : {"hide " + photo, "hide " + photo + " -o a.jpg --out-dir " + out,
                                   "hide " + photo + " " + photo + " -o a.jpg", "hide " + photos + " -o a.jpg",
                                   "hide " + photos + " --out-dir " + out + " --keep 0", "scan --out-dir " + out + " " + photo,
                                   std::string("scan")}) {
        CliRun run = runCli(args, root.string());
        EXPECT_EQ(run.status, 2) << args;
        // Each refusal is introduced by the program's name.
        EXPECT_NE(run.err.find("obscurio-cli: "), std::string::npos) << args;
    }
    // A refused command must not even create the output folder.
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST(CliBatch, HelpAndVersionGoToStandardOutput) {
    const fs::path root = freshTempDir("batch-help");
    CliRun help = runCli("--help", root.string());
    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--out-dir", "--json", "--effect", "--keep", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    CliRun version = runCli("--version", root.string());
    EXPECT_EQ(version.status, 0);
    const std::string prefix = "obscurio-cli ";
    // rfind with position 0 can only match at the start, so this asks whether the output begins
    // with the prefix.
    ASSERT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    const std::string number = version.out.substr(prefix.size());
    const size_t dot = number.find('.');
    ASSERT_NE(dot, std::string::npos) << version.out;
    EXPECT_GT(dot, 0u) << version.out;
    // The dot, at least one digit and the line end must fit, so the length has to be greater than
    // dot + 2.
    EXPECT_GT(number.size(), dot + 2) << version.out;
    EXPECT_EQ(number.find_first_not_of("0123456789", 0), dot) << version.out;
    // The next character that is not a digit must be the last one. For "3.14\n" the dot is at 1,
    // the search from 2 stops at 4, and the length is 5. A third number or a suffix would stop it
    // sooner.
    EXPECT_EQ(number.find_first_not_of("0123456789", dot + 1), number.size() - 1) << version.out;
    EXPECT_EQ(number.back(), '\n') << version.out;
}

// Ctrl+C during the second of three files: that file is dropped cleanly, the
// third is never started, and the program says so and exits 130.
TEST(CliBatch, CtrlCEndsTheBatch) {
    const fs::path root = freshTempDir("batch-stop");
    const fs::path out = root / "out";
    const std::string errFile = (root / "stderr.txt").string();
    CliProcess cli = startCli({"hide", sharedPath("testdata/photos/obama.jpg"), sharedPath("testdata/videos/hamilton.mp4"),
                               sharedPath("testdata/photos/32bit.png"), "--out-dir", out.string(), "--json"},
                              errFile);
    ASSERT_GT(cli.pid, 0);
    // Returns once the first file has its result line, so the signal finds the batch past that
    // file and at the long video.
    const std::string first = readLine(cli);
    kill(cli.pid, SIGINT);
    std::string rest;
    // 128 plus 2, the number of SIGINT. What the program still prints before it ends is collected
    // in rest.
    EXPECT_EQ(waitCli(cli, rest), 130);
    EXPECT_NE(first.find("obama-obscurio.jpg"), std::string::npos) << first;
    EXPECT_EQ(rest, "") << "nothing is reported after the stop";
    // The finished copy stays; nothing of the stopped video is left and the third file has no
    // copy.
    EXPECT_EQ(filesUnder(out), (std::set<std::string>{"obama-obscurio.jpg"}));
    std::ifstream err(errFile);
    const std::string text((std::istreambuf_iterator<char>(err)), {});
    // The total still counts all three files, and the stopped one counts as neither done nor
    // failed.
    EXPECT_NE(text.find("Stopped: 1 of 3 files done, 0 failed."), std::string::npos) << text;
}

// The terminal or ssh session going away, SIGQUIT and a plain kill stop a video's
// save as Ctrl+C does: the half-written copy is removed, and the exit status is
// 128 + the signal's number.
TEST(CliBatch, HangUpQuitAndTerminateStopCleanly) {
    const fs::path root = freshTempDir("batch-signals");
    const std::string video = (root / "clip.mp4").string();
    // Keeps the first 4 seconds and copies the streams without encoding them again. The closed-off
    // input stops ffmpeg from reading the terminal.
    ASSERT_EQ(std::system(("ffmpeg -v error -i " + shellQuoted(sharedPath("testdata/videos/hamilton.mp4")) +
                           " -t 4 -c copy " + shellQuoted(video) + " </dev/null")
                              .c_str()),
              0);
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
        // Each signal gets its own target name, so one round can't be mistaken for another.
        const fs::path target = root / ("copy-" + std::to_string(signal) + ".mp4");
        CliProcess cli = startCli({"hide", video, "-o", target.string(), "--json"},
                                  (root / "stderr.txt").string());
        ASSERT_GT(cli.pid, 0);
        // Once the unnamed copy in the folder has bytes, the scan is over and the
        // save is under way.
        const std::string fds = "/proc/" + std::to_string(cli.pid) + "/fd";
        const auto copyWritten = [&] {
            std::error_code error;
            for (const auto& fd : fs::directory_iterator(fds, error)) {
                // The program may close a descriptor between the listing and this read; with an
                // error code such an entry is passed over instead of throwing.
                const std::string to = fs::read_symlink(fd.path(), error).string();
                // file_size returns its largest value on failure, which is also above 0, so error
                // has to be looked at again after the call.
                if (!error && to.rfind(root.string() + "/", 0) == 0 && fs::file_size(fd.path(), error) > 0 && !error)
                    return true;
            }
            return false;
        };
        bool underWay = false;
        while (!(underWay = copyWritten())) {
            // With WNOHANG the result is 0 while the program runs. Anything else ends the polling,
            // so a program that exits early can't keep the test here for good.
            if (waitpid(cli.pid, nullptr, WNOHANG) != 0) break;
            usleep(10000);
        }
        ASSERT_TRUE(underWay) << "the save ended before it could be stopped";
        kill(cli.pid, signal);
        std::string rest;
        // Gives 129 for SIGHUP, 131 for SIGQUIT and 143 for SIGTERM.
        EXPECT_EQ(waitCli(cli, rest), 128 + signal) << strsignal(signal);
        EXPECT_EQ(rest, "") << strsignal(signal);
        EXPECT_FALSE(fs::exists(target)) << strsignal(signal);
        std::set<std::string> left;
        // Lists the folder itself rather than looking only for the target, so a leftover under any
        // other name would be found too.
        for (const auto& entry : fs::directory_iterator(root)) left.insert(entry.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"clip.mp4", "stderr.txt"})) << "nothing half-written stays behind";
    }
}

// GNU parallel, one job per file, as the README shows: every file has exactly
// one result line, and the damaged ones carry their sentence.
TEST(CliBatch, GnuParallelGivesOneResultLinePerFile) {
    const fs::path root = freshTempDir("batch-parallel");
    // Maps each file to the sentence expected for it; an empty one marks a file that scans without
    // error.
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
    // parallel puts each name after ::: in place of {} and runs two jobs at a time. It prints a
    // job's output as a whole when that job ends, so the JSON lines don't get mixed.
    CliRun run = runCommand("parallel --will-cite -j2 " + shellQuoted(buildPath("obscurio-cli")) + " scan --json {} :::" +
                                names,
                            root.string());
    // Four of the seven files carry a sentence, and each of them makes its own run of obscurio-cli
    // fail.
    EXPECT_EQ(run.status, 4) << "parallel's status is the number of failed jobs";
    const auto lines = linesByFile(run.out);
    // As linesByFile rejects a file reported twice, an equal count together with the lookups below
    // means one line for each file.
    ASSERT_EQ(lines.size(), files.size()) << run.out << run.err;
    for (const auto& [file, sentence] : files) {
        ASSERT_TRUE(lines.count(file)) << file;
        if (sentence.empty()) {
            // A good scan is known by its "faces" key, whatever number of people the file shows.
            EXPECT_TRUE(lines.at(file).contains("faces")) << lines.at(file);
        } else {
            EXPECT_EQ(lines.at(file).value("error", ""), sentence) << file;
        }
    }
}
