#include "media/save_target.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/sentences.h"
#include "tests/media/photo_bytes.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

size_t entriesIn(const std::string& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Writes bytes into an opened target.
void fill(const SaveTarget& t, const Bytes& bytes) {
    ASSERT_EQ(write(t.fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

}  // namespace

// The copy has no name until it is complete: the folder shows only the target, old
// or new, at every moment, and an abandoned copy leaves nothing.
TEST(SaveTarget, TheCopyTakesTheTargetsNameOnlyWhenCommitted) {
    const std::string dir = freshTempDir("target-commit");
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new name");
        const std::string path = dir + (existing ? "/old.mp4" : "/new.mp4");
        if (existing) writeBytes(path, {1});
        const size_t before = entriesIn(dir);
        Failure failure;
        {
            SaveTarget abandoned;
            ASSERT_TRUE(openSaveTarget(path, abandoned, failure)) << failure.sentence;
            fill(abandoned, {7, 7});
        }
        EXPECT_EQ(entriesIn(dir), before);
        SaveTarget t;
        ASSERT_TRUE(openSaveTarget(path, t, failure)) << failure.sentence;
        fill(t, {2, 2});
        EXPECT_EQ(entriesIn(dir), before) << "nothing named while writing";
        ASSERT_TRUE(commitSaveTarget(t, failure)) << failure.sentence;
        EXPECT_EQ(readBytes(path), (Bytes{2, 2}));
        EXPECT_EQ(entriesIn(dir), existing ? before : before + 1);
    }
}

// Nothing already in the folder can redirect the copy: a planted "<target>.part"
// link to another file is neither followed nor touched.
TEST(SaveTarget, APlantedPartLinkRedirectsNothing) {
    const std::string dir = freshTempDir("target-planted");
    writeBytes(dir + "/victim", {9, 9, 9});
    writeBytes(dir + "/copy.mp4", {1});
    fs::create_symlink(dir + "/victim", dir + "/copy.mp4.part");
    Failure failure;
    SaveTarget t;
    ASSERT_TRUE(openSaveTarget(dir + "/copy.mp4", t, failure)) << failure.sentence;
    fill(t, {4, 4});
    ASSERT_TRUE(commitSaveTarget(t, failure)) << failure.sentence;
    EXPECT_EQ(readBytes(dir + "/victim"), (Bytes{9, 9, 9}));
    EXPECT_TRUE(fs::is_symlink(dir + "/copy.mp4.part"));
    EXPECT_FALSE(fs::is_symlink(dir + "/copy.mp4"));
    EXPECT_EQ(readBytes(dir + "/copy.mp4"), (Bytes{4, 4}));
}

// A link to a regular file stays a link; the file it names gets the copy.
TEST(SaveTarget, ALinkToAFileHasItsFileReplaced) {
    const std::string dir = freshTempDir("target-link");
    fs::create_directories(dir + "/real");
    writeBytes(dir + "/real/clip.mp4", {1});
    fs::create_symlink(dir + "/real/clip.mp4", dir + "/clip.mp4");
    Failure failure;
    SaveTarget t;
    ASSERT_TRUE(openSaveTarget(dir + "/clip.mp4", t, failure)) << failure.sentence;
    fill(t, {3});
    ASSERT_TRUE(commitSaveTarget(t, failure)) << failure.sentence;
    EXPECT_TRUE(fs::is_symlink(dir + "/clip.mp4"));
    EXPECT_EQ(readBytes(dir + "/real/clip.mp4"), (Bytes{3}));
}

// Names up to the file system's limit of 255 bytes, new or replaced.
TEST(SaveTarget, NamesOfTheLongestLengthWork) {
    const std::string dir = freshTempDir("target-long");
    const std::string path = dir + "/" + std::string(251, 'n') + ".mp4";
    for (const Bytes& bytes : {Bytes{1}, Bytes{2, 2}}) {
        Failure failure;
        SaveTarget t;
        ASSERT_TRUE(openSaveTarget(path, t, failure)) << failure.sentence;
        fill(t, bytes);
        ASSERT_TRUE(commitSaveTarget(t, failure)) << failure.sentence;
        EXPECT_EQ(readBytes(path), bytes);
    }
    EXPECT_EQ(entriesIn(dir), 1u);
}

// What turned up under the name while the copy was written is not replaced.
TEST(SaveTarget, ATargetThatBecameAFolderMeanwhileIsKept) {
    const std::string dir = freshTempDir("target-late");
    writeBytes(dir + "/copy.mp4", {1});
    Failure failure;
    SaveTarget t;
    ASSERT_TRUE(openSaveTarget(dir + "/copy.mp4", t, failure)) << failure.sentence;
    fill(t, {5});
    fs::remove(dir + "/copy.mp4");
    fs::create_directories(dir + "/copy.mp4/inside");
    EXPECT_FALSE(commitSaveTarget(t, failure));
    EXPECT_EQ(failure.sentence, kTargetIsNotAFile);
    EXPECT_TRUE(fs::is_directory(dir + "/copy.mp4/inside"));
    EXPECT_EQ(entriesIn(dir), 1u);
}
