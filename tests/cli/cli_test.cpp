// obscurio-cli as a person runs it: exit codes, the program's own sentences, the copy on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/sentences.h"
#include "tests/cli/run_cli.h"
#include "tests/cli/tiny_media.h"
#include "tests/support/paths.h"

// Each test runs the command-line program as a separate process, with a fresh temporary folder as
// its scratch space, and judges it by exit status, captured output and the files left on disk. The
// status splits three ways: 0 for work done, 1 for a file that is refused or can't be read, 2 for
// a command that makes no sense. With --json the result or the error is parsed from standard
// output; without it, refusals are looked for on standard error. ASSERT guards the steps whose
// results later lines depend on, and EXPECT lets the remaining checks go on. Video timing is
// measured independently, by running ffprobe on source and copy.
TEST(Cli, UsageErrorsExitTwo) {
    const std::string dir = freshTempDir("cli-usage");
    const std::string photo = shellQuoted(sharedPath("testdata/photos/obama.jpg"));
    // In turn: no command, an unknown command, hide without -o, an unknown effect and a --keep
    // value of 99. The photo itself is the same throughout, so the arguments alone decide the
    // outcome.
    for (const std::string& args : {std::string(""), "frobnicate " + photo, "hide " + photo,
                                   "hide " + photo + " -o " + dir + "/a.png --effect smear",
                                   "hide " + photo + " -o " + dir + "/a.png --keep 99"}) {
        CliRun run = runCli(args, dir);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("obscurio-cli"), std::string::npos) << args;
    }
    // The last two commands did name this output, so a usage error must be caught before anything
    // is written there.
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.png"));
}

TEST(Cli, RefusedFilesSayWhyAndExitOne) {
    const std::string dir = freshTempDir("cli-refused");
    CliRun text = runCli("scan " + shellQuoted(sharedPath("testdata/videos/notavideo.mp4")), dir);
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("Obscurio opens MP4, MOV and M4V videos"), std::string::npos) << text.err;

    CliRun json = runCli("scan " + shellQuoted(sharedPath("testdata/videos/big-5k.mp4")) + " --json", dir);
    EXPECT_EQ(json.status, 1);
    // A refusal under --json still has to print one parseable JSON document on standard output,
    // although the exit status is 1.
    nlohmann::json parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["error"], kVideoTooBig);
    EXPECT_FALSE(parsed.contains("failedCall")) << "no call failed: the video was refused";

    CliRun missing = runCli("scan " + shellQuoted(dir + "/missing.mp4") + " --json", dir);
    EXPECT_EQ(missing.status, 1);
    parsed = nlohmann::json::parse(missing.out);
    EXPECT_EQ(parsed["error"], kFileCantBeFoundOrRead);
    // A failed system call is reported as a pair, the call's name and its errno, next to the
    // sentence for people. The refusal above has no such key.
    EXPECT_EQ(parsed["failedCall"], nlohmann::json::array({"open", ENOENT}));

    // The output path takes a detour through "..", so its text differs from the input's though
    // both lead to one file. Comparing the two strings would miss this and let the copy overwrite
    // the original.
    CliRun same = runCli("hide " + shellQuoted(sharedPath("testdata/photos/obama.jpg")) + " -o " +
                          shellQuoted(sharedPath("testdata/photos/../photos/obama.jpg")),
                      dir);
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("That's the file you opened."), std::string::npos) << same.err;
}

TEST(Cli, ScanListsFacesAndHideWritesTheCopy) {
    const std::string dir = freshTempDir("cli-hide");
    CliRun scan = runCli("scan " + shellQuoted(sharedPath("testdata/photos/two_people.jpg")) + " --json", dir);
    ASSERT_EQ(scan.status, 0) << scan.err;
    nlohmann::json parsed = nlohmann::json::parse(scan.out);
    EXPECT_EQ(parsed["kind"], "photo");
    EXPECT_EQ(parsed["width"], 1126);
    // This has to stop the test on a mismatch, because the next line indexes the first face.
    ASSERT_EQ(parsed["faces"].size(), 2u);
    // The track number from scan goes to --keep in a separate process, so both commands must
    // number the faces of one photo alike.
    const int kept = parsed["faces"][0]["track"];

    const std::string target = dir + "/copy.png";
    CliRun hide = runCli("hide " + shellQuoted(sharedPath("testdata/photos/two_people.jpg")) + " -o " + shellQuoted(target) +
                          " --effect black --keep " + std::to_string(kept),
                      dir);
    ASSERT_EQ(hide.status, 0) << hide.err;
    // Two faces found less the one kept leaves one hidden.
    EXPECT_NE(hide.out.find("1 face hidden, 1 kept visible"), std::string::npos) << hide.out;
    EXPECT_TRUE(std::filesystem::exists(target));
    // No ".part" file may stay beside the finished copy.
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

// -o follows the window's naming rule: the copy's extension says what is written.
TEST(Cli, OutNamesGetTheExtensionOfWhatIsWritten) {
    const std::string dir = freshTempDir("cli-out-names");
    const std::string photo = dir + "/shot.png", video = dir + "/clip.mp4";
    ASSERT_TRUE(makeTinyPhoto(photo));
    ASSERT_TRUE(makeTinyVideoWithMp3(video));
    // A missing extension is added, and one that fits is kept with its case, as in "small.JPEG".
    // One that doesn't fit is extended, not replaced: "x.mov" becomes "x.mov.mp4".
    struct Case {
        std::string source, chosen, written;
    } cases[] = {
        {photo, dir + "/out2", dir + "/out2.png"},
        {photo, dir + "/small.JPEG", dir + "/small.JPEG"},
        {video, dir + "/x.mov", dir + "/x.mov.mp4"},  // a video's copy is always MP4
        {video, dir + "/y.MP4", dir + "/y.MP4"},
    };
    for (const Case& c : cases) {
        CliRun run = runCli("hide " + shellQuoted(c.source) + " -o " + shellQuoted(c.chosen) + " --json", dir);
        ASSERT_EQ(run.status, 0) << c.chosen << run.err;
        // A missing "output" key yields an empty string here, which fails the comparison instead
        // of throwing.
        EXPECT_EQ(nlohmann::json::parse(run.out).value("output", ""), c.written);
        EXPECT_TRUE(std::filesystem::is_regular_file(c.written)) << c.written;
        // Where the name was changed, the file must not also appear under the name first asked
        // for.
        if (c.chosen != c.written) {
            EXPECT_FALSE(std::filesystem::exists(c.chosen)) << c.chosen;
        }
    }
}

// hide says what the window says under the picture, as text and in its JSON line.
TEST(Cli, HideGivesTheNotesTheWindowShows) {
    const std::string dir = freshTempDir("cli-notes");
    const std::string video = dir + "/mp3.mp4";
    ASSERT_TRUE(makeTinyVideoWithMp3(video));
    CliRun text = runCli("hide " + shellQuoted(video) + " -o " + shellQuoted(dir + "/a.mp4"), dir);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(kNoteSoundToAac), std::string::npos) << text.out;
    // A second output name keeps this run from meeting the copy the text run just wrote.
    CliRun json = runCli("hide " + shellQuoted(video) + " -o " + shellQuoted(dir + "/b.mp4") + " --json", dir);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out).value("notes", ""), kNoteSoundToAac);
}

// Every name is a file's name, never one of FFmpeg's protocols: colons in the
// input, the -o name and the output folder, and a name that starts "file:".
TEST(Cli, NamesWithColonsAreFileNames) {
    const std::string dir = freshTempDir("cli-colons");
    ASSERT_TRUE(makeTinyVideoWithMp3(dir + "/a:b.mp4"));
    const std::string cli = shellQuoted(buildPath("obscurio-cli"));
    for (const std::string written : {"12:30.mp4", "file:fx.mp4"}) {
        // Changing into the folder first lets the names be passed bare. Behind an absolute path,
        // "a:" and "file:" would no longer stand at the start, where a protocol is recognised.
        CliRun run = runCommand("cd " + shellQuoted(dir) + " && " + cli + " hide a:b.mp4 -o " + written, dir);
        EXPECT_EQ(run.status, 0) << written << ": " << run.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/" + written)) << written;
    }
    CliRun batch = runCommand("cd " + shellQuoted(dir) + " && " + cli + " hide a:b.mp4 --out-dir backup:2024", dir);
    EXPECT_EQ(batch.status, 0) << batch.err;
    // Exactly one entry means the copy landed in the folder with the colon and nothing else was
    // left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/backup:2024"),
                            std::filesystem::directory_iterator()),
              1);
    // This is the name that would appear if "file:" were taken as a protocol and stripped from
    // "file:fx.mp4".
    EXPECT_FALSE(std::filesystem::exists(dir + "/fx.mp4"));
}

// Each stream of a video as ffprobe sees it (edit lists applied): start and duration in seconds.
static std::map<std::string, std::pair<double, double>> streamTimes(const std::string& path, const std::string& dir) {
    std::map<std::string, std::pair<double, double>> times;
    const std::string json = dir + "/probe.json";
    const std::string command = "ffprobe -v error -show_entries stream=codec_type,start_time,duration -of json " +
                                shellQuoted(path) + " > " + shellQuoted(json);
    // Failure to run ffprobe or to parse its output gives an empty map, which the caller's size
    // checks turn into a test failure.
    if (std::system(command.c_str()) != 0) return times;
    std::ifstream in(json);
    const nlohmann::json parsed = nlohmann::json::parse(in, nullptr, false);
    if (parsed.is_discarded()) return times;
    // Streams are keyed by type, so a later stream of the same type replaces an earlier one. A
    // missing time becomes NaN, which no EXPECT_NEAR accepts.
    for (const auto& s : parsed["streams"])
        times[s.value("codec_type", "")] = {std::stod(s.value("start_time", "nan")), std::stod(s.value("duration", "nan"))};
    return times;
}

// The copy of a video whose picture starts 1 s after its sound: the copy's picture
// starts 1 s in too, its sound at 0, and both end where the source's do.
TEST(Cli, HiddenVideoKeepsTheSourcesTimeline) {
    const std::string dir = freshTempDir("cli-timeline");
    const std::string source = sharedPath("testdata/videos/signing-editlist.mp4");
    const std::string target = dir + "/copy.mp4";
    CliRun hide = runCli("hide " + shellQuoted(source) + " -o " + shellQuoted(target), dir);
    ASSERT_EQ(hide.status, 0) << hide.err;

    // Both calls write the same probe.json. That works because the first has read its result
    // before the second starts.
    const auto in = streamTimes(source, dir), out = streamTimes(target, dir);
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(out.size(), 2u);
    // Checks the source itself first: without its 1 s offset, the comparisons below would pass
    // even for a copy that ignores start times.
    EXPECT_NEAR(in.at("video").first, 1.0, 0.001);
    // The tolerance is about 33 ms for the picture and about 21 ms for the sound, far below the 1
    // s shift that a lost offset would cause. The ".0" matters, since 1 / 30 in integers is 0.
    EXPECT_NEAR(out.at("video").first, in.at("video").first, 1 / 30.0);
    EXPECT_NEAR(out.at("video").second, in.at("video").second, 1 / 30.0);
    EXPECT_NEAR(out.at("audio").first, in.at("audio").first, 1024 / 48000.0);
    EXPECT_NEAR(out.at("audio").second, in.at("audio").second, 1024 / 48000.0);
}
