// The names around a saved copy: the extension really written and the
// folder's address for the file manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/save_names.h"

TEST(SaveNames, TheCopyGetsAnExtensionItCanBeWrittenAs) {
    struct Case {
        const char* chosen;
        FileKind kind;
        const char* written;
    } cases[] = {
        {"/out/copy", FileKind::Video, "/out/copy.mp4"},
        {"/out/copy.MP4", FileKind::Video, "/out/copy.MP4"},
        {"/out/copy.mov", FileKind::Video, "/out/copy.mov.mp4"},  // a video's copy is always MP4
        {"/out/copy.JPEG", FileKind::Jpeg, "/out/copy.JPEG"},
        {"/out/copy.png", FileKind::Jpeg, "/out/copy.png"},
        {"/out/copy", FileKind::Jpeg, "/out/copy.jpg"},
        {"/out/copy", FileKind::Png, "/out/copy.png"},
        {"/out/copy.gif", FileKind::Png, "/out/copy.gif.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixSaveExtension(c.chosen, c.kind), c.written) << c.chosen;
}

TEST(SaveNames, TheFolderAddressIsAbsoluteAndPercentEncoded) {
    struct Case {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/home/me/My Videos/clip-obscurio.mp4", "file:///home/me/My%20Videos/"},
        {"/home/me/Vid\xC3\xA9os/a.mp4", "file:///home/me/Vid%C3%A9os/"},
        {"/tmp/100% #1?/a.png", "file:///tmp/100%25%20%231%3F/"},
        {"/tmp/back\\slash/a.png", "file:///tmp/back%5Cslash/"},  // a backslash is a letter of a Linux name
        {"/tmp/./x/../y/a.png", "file:///tmp/y/"},
        {"//tmp/a.png", "file:///tmp/"},
        {"/a.png", "file:///"},
        {"/keep-._~:/a.png", "file:///keep-._~:/"},
    };
    for (const Case& c : cases) EXPECT_EQ(folderUri(c.path), c.uri) << c.path;
    EXPECT_EQ(folderUri("a.png"), "file://" + std::filesystem::current_path().string() + "/");
}

TEST(SaveNames, ATypedTildeStartsInHome) {
    setenv("HOME", "/home/me", 1);
    EXPECT_EQ(expandTypedPath("~/Videos/clip.mp4"), "/home/me/Videos/clip.mp4");
    EXPECT_EQ(expandTypedPath("~"), "/home/me");
    EXPECT_EQ(expandTypedPath("~other/clip.mp4"), "~other/clip.mp4");
    EXPECT_EQ(expandTypedPath("/tmp/~/clip.mp4"), "/tmp/~/clip.mp4");
}
