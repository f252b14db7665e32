#pragma once
// Runs obscurio-cli, or a command line around it, the way a person would, for
// the tests of tests/cli.
#include <string>

#include "tests/support/command.h"

struct CliRun {
    int status = -1;  // the exit status; -1 when ended by a signal
    std::string out;
    std::string err;
};

// Runs a shell command line with empty standard input; dir holds its standard error while it runs.
CliRun runCommand(const std::string& command, const std::string& dir);
// obscurio-cli of this build with args, already quoted.
CliRun runCli(const std::string& args, const std::string& dir);
