// The name a copy is offered under: stem rules, and a photo's extension by its bytes first.
#include "save/save_name.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/paths.h"

namespace fs = std::filesystem;

TEST(SaveName, StemAndExtension) {
    const std::string dir = freshTempDir("save-name");
    // Photos whose bytes and names disagree: the bytes win; a name decides only when the bytes say neither.
    fs::copy_file(sharedPath("testdata/photos/obama.jpg"), dir + "/holiday.JPG");
    fs::copy_file(sharedPath("testdata/photos/obama.jpg"), dir + "/scan.png");
    fs::copy_file(sharedPath("testdata/photos/32bit.png"), dir + "/shot.jpg");
    struct Case {
        std::string opened;
        bool isPhoto;
        std::string expected;
    } cases[] = {
        {"/home/me/Videos/clip.mov", false, "/home/me/Videos/clip-obscurio.mp4"},
        {"clip.m4v", false, "clip-obscurio.mp4"},
        {"/v/archive.2024.mp4", false, "/v/archive.2024-obscurio.mp4"},
        {"/v/noname", false, "/v/noname-obscurio.mp4"},
        {"/v/.hidden", false, "/v/.hidden-obscurio.mp4"},
        {"/v.d/clip", false, "/v.d/clip-obscurio.mp4"},
        {dir + "/holiday.JPG", true, dir + "/holiday-obscurio.jpg"},
        {dir + "/scan.png", true, dir + "/scan-obscurio.jpg"},
        {dir + "/shot.jpg", true, dir + "/shot-obscurio.png"},
        {dir + "/gone.PNG", true, dir + "/gone-obscurio.png"},
        {dir + "/gone.jpeg", true, dir + "/gone-obscurio.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultSaveName(c.opened, c.isPhoto), c.expected) << c.opened;
}
