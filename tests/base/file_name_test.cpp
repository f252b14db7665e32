/*
 * Checks that fileNameOf gives the text after the last slash, the whole path when there is no
 * slash, and nothing when the path ends in one.
 */
#include "base/file_name.h"

#include <gtest/gtest.h>

TEST(FileNameOf, ThePartAfterTheLastSlash) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/ana/clip.mp4", "clip.mp4"},
        {"clip.mp4", "clip.mp4"},
        {"/clip.mp4", "clip.mp4"},
        {"/home/ana/", ""},
        {"", ""},
        {"/home/ana/a\\b.mp4", "a\\b.mp4"},  // a backslash belongs to the name on Linux
    };
    for (const auto& c : cases) EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
}
