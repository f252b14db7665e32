// File access: kinds by content, whole-file reads under a limit, the same-file
// test, the probe of a save target and the replace, with their sentences.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "base/sentences.h"
#include "media/file_access.h"
#include "tests/media/photo_bytes.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

// A tmpfs mounted read-only for one test (root ignores folder permissions, a
// read-only file system it does not). Holds one file, "existing". Empty when
// mounting is refused.
struct ReadOnlyMount {
    std::string dir;
    explicit ReadOnlyMount(const std::string& name) {
        const std::string at = freshTempDir(name) + "/ro";
        fs::create_directories(at);
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0) return;
        writeBytes(at + "/existing", {1, 2, 3});
        if (mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            umount2(at.c_str(), MNT_DETACH);
            return;
        }
        dir = at;
    }
    ~ReadOnlyMount() {
        if (!dir.empty()) umount2(dir.c_str(), MNT_DETACH);
    }
};

TEST(SniffFileKind, TellsKindsByTheFirstBytesOnly) {
    const std::string dir = freshTempDir("sniff");
    struct Case { const char* name; Bytes bytes; FileKind kind; };
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    const std::vector<Case> cases = {
        {"empty.jpg", {}, FileKind::Unrecognised},
        {"two.jpg", {0xFF, 0xD8}, FileKind::Unrecognised},
        {"three.bin", {0xFF, 0xD8, 0xFF}, FileKind::Jpeg},
        {"png-named.jpg", png, FileKind::Png},
        {"short-png.png", Bytes(png.begin(), png.begin() + 7), FileKind::Unrecognised},
        {"a.mp4", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}, FileKind::Video},
        {"old.mov", {0, 0, 0, 8, 'w', 'i', 'd', 'e'}, FileKind::Video},
        {"older.mov", {0, 0, 0, 20, 'p', 'n', 'o', 't', 0, 0, 0, 0}, FileKind::Video},
        {"moov.mov", {0, 0, 1, 0, 'm', 'o', 'o', 'v'}, FileKind::Video},
        {"text.mp4", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, FileKind::Unrecognised},
        {"gif.png", tinyGif(), FileKind::Unrecognised},
        // Still-image brands, main or compatible, make an ISO base media file a photo.
        {"phone.jpg", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'},
         FileKind::Heif},
        {"still.mp4", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 's', 'f', '1', 0, 0, 0, 0, 'i', 's', 'o', 'm', 'm', 'i', 'f', '1'},
         FileKind::Heif},
        {"picture.avif", {0, 0, 0, 20, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'a', 'f'}, FileKind::Heif},
        {"sequence.avif", {0, 0, 0, 20, 'f', 't', 'y', 'p', 'a', 'v', 'i', 's', 0, 0, 0, 0, 'm', 's', 'f', '1'}, FileKind::Video},
        // A brand beyond the box's own size is not the box's.
        {"clip.mp4", {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'm', 'i', 'f', '1'}, FileKind::Video},
        {"web.png", {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, FileKind::Webp},
        {"sound.webp", {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, FileKind::Unrecognised},
    };
    for (const Case& c : cases) {
        writeBytes(dir + "/" + c.name, c.bytes);
        EXPECT_EQ(sniffFileKind(dir + "/" + c.name), c.kind) << c.name;
    }
    EXPECT_EQ(sniffFileKind(dir + "/missing.mp4"), FileKind::Unreadable);
    EXPECT_EQ(sniffFileKind(dir), FileKind::Unreadable);
    EXPECT_EQ(sniffFileKind(sharedPath("testdata/photos/obama.jpg")), FileKind::Jpeg);
    EXPECT_EQ(sniffFileKind(sharedPath("testdata/photos/32bit.png")), FileKind::Png);
}

TEST(OpenFile, OnlyARegularFileOpensAndNothingWaits) {
    const std::string dir = freshTempDir("open-non-regular");
    const std::string idle = dir + "/idle.jpg", fed = dir + "/fed.jpg";
    ASSERT_EQ(mkfifo(idle.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(fed.c_str(), 0600), 0);
    // A pipe someone holds open and has written the start of a JPEG into: read as a
    // file it would pass for a photo.
    const int holder = open(fed.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    const uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1};
    ASSERT_EQ(write(holder, start, sizeof start), ssize_t(sizeof start));

    const struct {
        std::string path;
        int32_t code;
    } cases[] = {{idle, EINVAL}, {fed, EINVAL}, {"/dev/null", EINVAL}, {dir, EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(openFile(c.path, "rb"), nullptr);
        EXPECT_EQ(errno, c.code);
        int32_t code = 0;
        EXPECT_EQ(sniffFileKind(c.path, &code), FileKind::Unreadable);
        EXPECT_EQ(code, c.code);
        std::vector<uint8_t> out;
        Failure failure;
        EXPECT_FALSE(readWholeFile(c.path, out, 1000, failure));
        EXPECT_EQ(failure.sentence, kFileCantBeOpened);
        EXPECT_EQ(failure.code, c.code);
    }
    // Writing into a pipe without a reader is refused at once.
    errno = 0;
    EXPECT_EQ(openFile(idle, "wb"), nullptr);
    EXPECT_EQ(errno, ENXIO);
    close(holder);

    writeBytes(dir + "/plain.jpg", {1, 2, 3});
    FILE* file = openFile(dir + "/plain.jpg", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);  // reads wait for data as usual
    uint8_t bytes[4] = {};
    EXPECT_EQ(std::fread(bytes, 1, 4, file), 3u);
    std::fclose(file);
}

TEST(ReadWholeFile, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
    const std::string dir = freshTempDir("read-limit");
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    writeBytes(dir + "/ten", bytes);
    std::vector<uint8_t> out = {42};
    Failure failure;
    ASSERT_TRUE(readWholeFile(dir + "/ten", out, 10, failure));
    EXPECT_EQ(out, bytes);

    out = {42};
    EXPECT_FALSE(readWholeFile(dir + "/ten", out, 9, failure));
    EXPECT_EQ(failure.sentence, kFileTooLarge);
    EXPECT_TRUE(out.empty());

    writeBytes(dir + "/empty", {});
    out = {42};
    ASSERT_TRUE(readWholeFile(dir + "/empty", out, 10, failure));
    EXPECT_TRUE(out.empty());
}

TEST(ReadWholeFile, SaysWhatWentWrong) {
    const std::string dir = freshTempDir("read-fail");
    std::vector<uint8_t> out = {42};
    Failure failure;
    const struct {
        std::string path;
        int32_t code;  // the errno kept with the sentence
    } unopenable[] = {{dir + "/missing", ENOENT}, {dir, EISDIR}};
    for (const auto& c : unopenable) {
        out = {42};
        EXPECT_FALSE(readWholeFile(c.path, out, 1000, failure)) << c.path;
        EXPECT_EQ(failure.sentence, kFileCantBeOpened);
        EXPECT_STREQ(failure.call, "open");
        EXPECT_EQ(failure.code, c.code) << c.path;
        EXPECT_TRUE(out.empty());
    }
    // A sysfs attribute reports a size of a page but holds a few bytes: a short
    // read after a successful size check.
    const char* shortFile = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(shortFile, &st) != 0 || st.st_size != 4096) GTEST_SKIP() << shortFile << " is not a 4096-byte sysfs file here";
    out = {42};
    EXPECT_FALSE(readWholeFile(shortFile, out, 1 << 20, failure));
    EXPECT_EQ(failure.sentence, kFileCantBeRead);
    EXPECT_TRUE(out.empty());
}

TEST(IsSameFile, SeesThroughLinksAndDotDot) {
    const std::string dir = freshTempDir("same-file");
    fs::create_directories(dir + "/sub");
    writeBytes(dir + "/a.jpg", {1});
    writeBytes(dir + "/b.jpg", {1});
    fs::create_hard_link(dir + "/a.jpg", dir + "/hard.jpg");
    fs::create_symlink(dir + "/a.jpg", dir + "/soft.jpg");
    EXPECT_TRUE(isSameFile(dir + "/a.jpg", dir + "/a.jpg"));
    EXPECT_TRUE(isSameFile(dir + "/a.jpg", dir + "/hard.jpg"));
    EXPECT_TRUE(isSameFile(dir + "/a.jpg", dir + "/sub/../a.jpg"));
    EXPECT_TRUE(isSameFile(dir + "/soft.jpg", dir + "/a.jpg"));
    EXPECT_FALSE(isSameFile(dir + "/a.jpg", dir + "/b.jpg"));
    EXPECT_FALSE(isSameFile(dir + "/a.jpg", dir + "/missing.jpg"));
    EXPECT_FALSE(isSameFile("", dir + "/a.jpg"));
    EXPECT_FALSE(isSameFile(dir + "/a.jpg", ""));
}

TEST(ProbeSaveTarget, AcceptsNewAndWritableTargets) {
    const std::string dir = freshTempDir("probe");
    writeBytes(dir + "/existing.png", {1, 2, 3});
    Failure failure;
    EXPECT_TRUE(probeSaveTarget(dir + "/existing.png", failure));
    EXPECT_TRUE(probeSaveTarget(dir + "/new.png", failure));
    EXPECT_TRUE(probeSaveTarget(dir + "/no-such-folder/new.png", failure));
    EXPECT_TRUE(probeSaveTarget(dir + "/existing.png/new.png", failure));  // a file where a folder should be
    EXPECT_EQ(readBytes(dir + "/existing.png"), (Bytes{1, 2, 3})) << "the probe must not truncate";
    EXPECT_FALSE(fs::exists(dir + "/new.png")) << "the probe must not create";
}

TEST(ProbeSaveTarget, RefusesTargetsThatCannotBeWritten) {
    const std::string busy = kFileCantBeSavedThere;
    Failure failure;
    // A running program's file, a folder, and a file on a read-only file system.
    EXPECT_FALSE(probeSaveTarget("/proc/self/exe", failure));
    EXPECT_EQ(failure.sentence, busy);
    EXPECT_STREQ(failure.call, "open");
    EXPECT_EQ(failure.code, ETXTBSY);
    ReadOnlyMount ro("probe-ro");
    if (ro.dir.empty()) GTEST_SKIP() << "mounting a read-only tmpfs was refused";
    failure = Failure();
    EXPECT_FALSE(probeSaveTarget(ro.dir + "/existing", failure));
    EXPECT_EQ(failure.sentence, busy);
    EXPECT_TRUE(probeSaveTarget(ro.dir + "/new.png", failure)) << "found out later, when the copy cannot be made";
}

// Only a regular file (or a link to one) is ever written over: a device, a pipe or a
// socket would be replaced by the copy, and a link to nothing by a file of its name.
TEST(ProbeSaveTarget, RefusesWhatIsNotAFile) {
    const std::string dir = freshTempDir("probe-kinds");
    writeBytes(dir + "/real.png", {1});
    fs::create_symlink(dir + "/real.png", dir + "/link.png");
    fs::create_symlink(dir + "/missing.png", dir + "/dangling.png");
    fs::create_directories(dir + "/folder.png");
    ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0644), 0);
    const bool device = mknod((dir + "/null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    Failure failure;
    EXPECT_TRUE(probeSaveTarget(dir + "/link.png", failure)) << failure.sentence;
    const struct {
        const char* name;
        const char* sentence;
    } cases[] = {
        {"dangling.png", kTargetIsABrokenLink},
        {"folder.png", kTargetIsNotAFile},
        {"pipe.png", kTargetIsNotAFile},
        {"null.png", kTargetIsNotAFile},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "null.png" && !device) continue;  // mknod needs privileges
        SCOPED_TRACE(c.name);
        failure = Failure();
        EXPECT_FALSE(probeSaveTarget(dir + "/" + c.name, failure));
        EXPECT_EQ(failure.sentence, c.sentence);
    }
    failure = Failure();
    EXPECT_FALSE(probeSaveTarget("/dev/null", failure));
    EXPECT_EQ(failure.sentence, kTargetIsNotAFile);
}

TEST(FileStamp, TellsARewriteOrAReplaceFromTheSameFile) {
    const std::string dir = freshTempDir("stamp");
    const std::string path = dir + "/a.mp4";
    writeBytes(path, {1, 2, 3});
    auto stampNow = [&] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const FileStamp stamp = stampOf(fd);
        close(fd);
        return stamp;
    };
    const FileStamp first = stampNow();
    ASSERT_TRUE(first.known);
    EXPECT_TRUE(sameStamp(first, stampNow())) << "reading changes nothing";
    EXPECT_FALSE(sameStamp(FileStamp(), FileStamp())) << "an unknown stamp matches nothing";
    writeBytes(dir + "/b.mp4", {1, 2, 3});
    fs::rename(dir + "/b.mp4", path);
    EXPECT_FALSE(sameStamp(first, stampNow())) << "replaced by another file of the same bytes";
    const FileStamp second = stampNow();
    // File times tick with the kernel's coarse clock: let one tick pass, as any real rewrite does.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writeBytes(path, {1, 2, 3});
    EXPECT_FALSE(sameStamp(second, stampNow())) << "rewritten in place with the same bytes";
}
