/*
 * Builds ffmpeg command lines around a shell-quoted path and reports success when the shell
 * returns status zero.
 */
#include "tests/cli/tiny_media.h"

#include <cstdlib>

#include "tests/support/command.h"

bool makeTinyPhoto(const std::string& path) {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i color=gray:s=64x48 -frames:v 1 " + shellQuoted(path) + " </dev/null";
    return std::system(command.c_str()) == 0;
}

bool makeTinyVideoWithMp3(const std::string& path) {
    // Both generated sources are endless, so -t 1 is what ends the output.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=sample_rate=44100 -t 1 "
        "-c:v libx264 -pix_fmt yuv420p -c:a libmp3lame " +
        shellQuoted(path) + " </dev/null";
    return std::system(command.c_str()) == 0;
}
