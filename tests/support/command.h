#pragma once
// Running a command line from a test: the ffmpeg and ffprobe tools that check
// what the program wrote, and the program's own command-line tool.
#include <string>

// s as one word of a POSIX shell command line.
std::string shellQuoted(const std::string& s);
// Everything the command writes to its standard output; empty when it cannot run.
std::string commandOutput(const std::string& command);
