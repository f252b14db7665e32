// The name a copy is offered under (the stem rules, and the extension by what the opened file
// was found to be), and the extension a chosen name gets from what is really written.
#include "save/save_name.h"

#include <gtest/gtest.h>

TEST(SaveName, StemAndExtension) {
    struct Case {
        const char* opened;
        FileKind kind;
        const char* expected;
    } cases[] = {
        {"/home/me/Videos/clip.mov", FileKind::Video, "/home/me/Videos/clip-obscurio.mp4"},
        {"clip.m4v", FileKind::Video, "clip-obscurio.mp4"},
        {"/v/archive.2024.mp4", FileKind::Video, "/v/archive.2024-obscurio.mp4"},
        {"/v/noname", FileKind::Video, "/v/noname-obscurio.mp4"},
        {"/v/.hidden", FileKind::Video, "/v/.hidden-obscurio.mp4"},  // the only dot starts the name
        {"/v.d/clip", FileKind::Video, "/v.d/clip-obscurio.mp4"},    // a dot in the folder only
        {"/p/holiday.JPG", FileKind::Jpeg, "/p/holiday-obscurio.jpg"},
        {"/p/scan.png", FileKind::Jpeg, "/p/scan-obscurio.jpg"},  // a JPEG named .png
        {"/p/shot.jpg", FileKind::Png, "/p/shot-obscurio.png"},   // a PNG named .jpg
    };
    for (const Case& c : cases) EXPECT_EQ(defaultSaveName(c.opened, c.kind), c.expected) << c.opened;
}

TEST(SaveName, AChosenNameGetsTheExtensionOfWhatIsWritten) {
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
