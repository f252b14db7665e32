// Which files a batch takes from folders, and where each copy goes.
#include "save/batch_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

// Every file holds the single letter x, so what these tests see chosen is chosen by path and name,
// never by content.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Joins each source and its mirror folder into one line, so one comparison checks the choice, the
// order and the destination. An empty mirror leaves nothing after the arrow.
std::vector<std::string> sources(const std::vector<BatchFile>& files) {
    std::vector<std::string> out;
    for (const BatchFile& f : files) out.push_back(f.source + " -> " + f.mirror);
    return out;
}

}  // namespace

TEST(BatchInputs, FoldersGiveTheirVideosAndPhotosInNameOrder) {
    const fs::path root = freshTempDir("batch-walk");
    const fs::path clips = root / "clips";
    // Extensions count in either case and only at the end of the name, so b.MOV is taken and
    // c.m4v.txt is not. Names and folders that start with a dot are passed over.
    for (const char* name : {"b.MOV", "a.mp4", "party/cake.jpeg", "party/z.PNG", "notes.txt", "c.m4v.txt", ".hidden.mp4",
                             ".thumbnails/x.jpg", "out/old-obscurio.mp4", "deep/er/still.jpg", "b-obscurio.mp4",
                             "party/cake-obscurio-2.jpg", "party/obscurio.png", "party/z-obscurio-x.png",
                             "phone/IMG_1.HEIC", "phone/IMG_2.heif", "phone/IMG_3.avif", "web/saved.webp", "web/saved.gif"})
        touch(clips / name);
    // An empty subfolder adds neither a file nor a problem while the folder above it has something
    // to give.
    fs::create_directories(clips / "empty");

    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    // The output folder lies inside the input folder here, as when someone saves next to the
    // originals.
    collectBatch({clips.string(), (root / "missing.mp4").string()}, (clips / "out").string(), files, problems);
    const std::string c = clips.string();
    // Order follows the characters' codes across the whole path: in party, "z-obscurio-x.png"
    // comes before "z.PNG" because '-' sorts before '.'. The named file comes last, as it was
    // given last.
    EXPECT_EQ(sources(files), (std::vector<std::string>{
                                  c + "/a.mp4 -> clips",
                                  c + "/b.MOV -> clips",
                                  c + "/deep/er/still.jpg -> clips/deep/er",
                                  c + "/party/cake.jpeg -> clips/party",
                                  // Copies Obscurio made are left out; these names only look alike.
                                  c + "/party/obscurio.png -> clips/party",
                                  c + "/party/z-obscurio-x.png -> clips/party",
                                  c + "/party/z.PNG -> clips/party",
                                  c + "/phone/IMG_1.HEIC -> clips/phone",
                                  c + "/phone/IMG_2.heif -> clips/phone",
                                  c + "/phone/IMG_3.avif -> clips/phone",
                                  c + "/web/saved.webp -> clips/web",
                                  // A named file is always tried, so the scan can say what is wrong with it.
                                  (root / "missing.mp4").string() + " -> ",
                              }));
    // The missing file is passed on as an ordinary entry, not reported at this stage.
    EXPECT_TRUE(problems.empty());
}

TEST(BatchInputs, AFolderWithNothingToDoIsAProblem) {
    const fs::path root = freshTempDir("batch-empty");
    touch(root / "docs" / "readme.txt");
    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    collectBatch({(root / "docs").string()}, "", files, problems);
    EXPECT_TRUE(files.empty());
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].failure.sentence, "There are no videos or photos in " + (root / "docs").string() + ".");
}

TEST(BatchInputs, ADotFolderMirrorsUnderItsOwnName) {
    const fs::path root = freshTempDir("batch-dot");
    touch(root / "shots" / "a.jpg");
    std::vector<BatchFile> files;
    std::vector<BatchProblem> problems;
    // The last part of these paths is "." or empty, so the folder's name has to come from the part
    // before. The same folder given twice yields its file twice: nothing is merged.
    collectBatch({(root / "shots" / ".").string(), (root / "shots" / "").string()}, "", files, problems);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].mirror, "shots");
    EXPECT_EQ(files[1].mirror, "shots");
}

TEST(BatchInputs, CopiesAreNamedAndNumberedWhenNamesMeet) {
    // The copy's extension follows the kind, not the source's name, so cake.mov, cake.mp4 and
    // cake.m4v all want cake-obscurio.mp4. The first gets it, the next two get -2 and -3, and the
    // one under other starts afresh because its full path differs.
    struct Case {
        BatchFile file;
        FileKind kind;
        const char* copy;
    } cases[] = {
        {{"/in/clips/cake.mov", "clips"}, FileKind::Video, "/out/clips/cake-obscurio.mp4"},
        {{"/in/clips/cake.mp4", "clips"}, FileKind::Video, "/out/clips/cake-obscurio-2.mp4"},
        {{"/in/clips/cake.m4v", "clips"}, FileKind::Video, "/out/clips/cake-obscurio-3.mp4"},
        {{"/in/other/cake.mp4", "other"}, FileKind::Video, "/out/other/cake-obscurio.mp4"},
        {{"cake.mp4", ""}, FileKind::Video, "/out/cake-obscurio.mp4"},
        {{"/in/pic.jpg", ""}, FileKind::Png, "/out/pic-obscurio.png"},  // a PNG named .jpg
    };
    // Each call both checks this set and adds to it, so the expected numbers depend on the order
    // of the rows.
    std::set<std::string> taken;  // shared by the cases, in order, as by one batch
    for (const Case& c : cases) EXPECT_EQ(batchTarget("/out", c.file, c.kind, taken), c.copy) << c.file.source;
}

TEST(BatchInputs, ACopyBesideItsOriginalIsSpotted) {
    const fs::path root = freshTempDir("batch-beside");
    touch(root / "clips" / "a.mp4");
    touch(root / "one.mp4");
    // With mirror "clips" the copy goes to the output folder's clips subfolder; with an empty
    // mirror it goes straight into the output folder.
    const BatchFile inFolder{(root / "clips" / "a.mp4").string(), "clips"};
    const BatchFile named{(root / "one.mp4").string(), ""};
    EXPECT_TRUE(besideOriginal(root.string(), inFolder));          // root/clips is the folder itself
    // The same folder spelled another way must still be recognised, so comparing the path text
    // would not be enough.
    EXPECT_TRUE(besideOriginal((root / ".").string(), inFolder));
    EXPECT_TRUE(besideOriginal(root.string(), named));
    EXPECT_FALSE(besideOriginal((root / "hidden").string(), inFolder));
    EXPECT_FALSE(besideOriginal((root / "clips").string(), inFolder));  // root/clips/clips is another folder
    // Asked again once the nested folder really exists, so the answer does not hang on its being
    // absent.
    fs::create_directories(root / "clips" / "clips");
    EXPECT_FALSE(besideOriginal((root / "clips").string(), inFolder));
}
