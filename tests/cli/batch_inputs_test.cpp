// Which files a batch takes from folders, and where each copy goes.
#include "cli/batch/inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& path) {
    // The parent folders are made too, so a test can name a deep path directly. The single byte
    // written is no video or photo, so the walk has to choose these files by name.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Joins each source with its mirror folder, so one comparison checks the files, their order and
// where their copies go.
std::vector<std::string> sources(const std::vector<BatchFile>& files) {
    std::vector<std::string> out;
    for (const BatchFile& f : files) out.push_back(f.source + " -> " + f.mirror);
    return out;
}

}  // namespace

TEST(BatchInputs, FoldersGiveTheirVideosAndPhotosInNameOrder) {
    const fs::path root = freshTempDir("batch-walk");
    const fs::path clips = root / "clips";
    // The capitals in b.MOV and z.PNG must not matter, and only the last extension counts, so
    // c.m4v.txt is left out. So are names that begin with a dot, whether of a file or of a folder.
    for (const char* name : {"b.MOV", "a.mp4", "party/cake.jpeg", "party/z.PNG", "notes.txt", "c.m4v.txt", ".hidden.mp4",
                             ".thumbnails/x.jpg", "out/old-obscurio.mp4", "deep/er/still.jpg"})
        touch(clips / name);
    fs::create_directories(clips / "empty");

    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    // The output folder lies inside the folder being walked, so old-obscurio.mp4 in it must not be
    // taken as an original.
    collectBatch({clips.string(), (root / "missing.mp4").string()}, (clips / "out").string(), files, problems);
    const std::string c = clips.string();
    EXPECT_EQ(sources(files), (std::vector<std::string>{
                                  c + "/a.mp4 -> clips",
                                  c + "/b.MOV -> clips",
                                  c + "/deep/er/still.jpg -> clips/deep/er",
                                  c + "/party/cake.jpeg -> clips/party",
                                  c + "/party/z.PNG -> clips/party",
                                  // A named file is always tried, so the scan can say what is wrong with it.
                                  (root / "missing.mp4").string() + " -> ",
                              }));
    // Neither the empty subfolder nor the file that does not exist is a problem at this stage.
    EXPECT_TRUE(problems.empty());
}

TEST(BatchInputs, AFolderWithNothingToDoIsAProblem) {
    const fs::path root = freshTempDir("batch-empty");
    // The folder is not empty, but it holds nothing of a kind the batch takes.
    touch(root / "docs" / "readme.txt");
    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    collectBatch({(root / "docs").string()}, "", files, problems);
    EXPECT_TRUE(files.empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].failure.sentence, "There are no videos or photos in " + (root / "docs").string() + ".");
}

TEST(BatchInputs, ADotFolderMirrorsUnderItsOwnName) {
    const fs::path root = freshTempDir("batch-dot");
    touch(root / "shots" / "a.jpg");
    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    // The last part of these paths is "." or nothing, yet the mirror must be the folder's real
    // name. The same folder given twice also gives its file twice.
    collectBatch({(root / "shots" / ".").string(), (root / "shots" / "").string()}, "", files, problems);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].mirror, "shots");
    EXPECT_EQ(files[1].mirror, "shots");
}

TEST(BatchInputs, CopiesAreNamedAndNumberedWhenNamesMeet) {
    const fs::path root = freshTempDir("batch-names");
    fs::copy_file(sharedPath("testdata/photos/32bit.png"), root / "pic.jpg");  // a PNG by its bytes
    // Passed to every call so that each target remembers the ones before it. cake.mov, cake.mp4
    // and cake.m4v all lead to cake-obscurio.mp4, so the second and third get -2 and -3. The same
    // name under other/ is a different path and gets no number.
    std::set<std::string> taken;
    const std::string out = "/out";
    EXPECT_EQ(batchTarget(out, {"/in/clips/cake.mov", "clips"}, false, taken), "/out/clips/cake-obscurio.mp4");
    EXPECT_EQ(batchTarget(out, {"/in/clips/cake.mp4", "clips"}, false, taken), "/out/clips/cake-obscurio-2.mp4");
    EXPECT_EQ(batchTarget(out, {"/in/clips/cake.m4v", "clips"}, false, taken), "/out/clips/cake-obscurio-3.mp4");
    EXPECT_EQ(batchTarget(out, {"/in/other/cake.mp4", "other"}, false, taken), "/out/other/cake-obscurio.mp4");
    EXPECT_EQ(batchTarget(out, {"cake.mp4", ""}, false, taken), "/out/cake-obscurio.mp4");
    // The extension follows the photo's bytes, not its name, so pic.jpg ends as .png.
    EXPECT_EQ(batchTarget(out, {(root / "pic.jpg").string(), ""}, true, taken), "/out/pic-obscurio.png");
}

TEST(BatchInputs, ACopyBesideItsOriginalIsSpotted) {
    const fs::path root = freshTempDir("batch-beside");
    touch(root / "clips" / "a.mp4");
    touch(root / "one.mp4");
    // The copy goes to the output folder plus the mirror. With root that is root/clips, where
    // a.mp4 itself lies; a file named directly has no mirror, so for it the output folder alone
    // decides.
    const BatchFile inFolder{(root / "clips" / "a.mp4").string(), "clips"};
    const BatchFile named{(root / "one.mp4").string(), ""};
    EXPECT_TRUE(besideOriginal(root.string(), inFolder));          // root/clips is the folder itself
    // The same folder spelled another way must give the same answer.
    EXPECT_TRUE(besideOriginal((root / ".").string(), inFolder));
    EXPECT_TRUE(besideOriginal(root.string(), named));
    EXPECT_FALSE(besideOriginal((root / "hidden").string(), inFolder));
    EXPECT_FALSE(besideOriginal((root / "clips").string(), inFolder));  // root/clips/clips is another folder
    // The answer must stay the same once the target folder really exists.
    fs::create_directories(root / "clips" / "clips");
    EXPECT_FALSE(besideOriginal((root / "clips").string(), inFolder));
}
