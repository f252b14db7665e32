// The names around a saved copy: the folder's address for the file manager and
// a typed path's home folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/save_names.h"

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
