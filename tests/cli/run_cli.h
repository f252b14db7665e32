#pragma once
// Runs obscurio-cli, or a command line around it, the way a person would, for
// the tests of tests/cli.
#include <sys/types.h>

#include <string>
#include <vector>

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

// obscurio-cli of this build running on its own, for tests that signal it: its
// standard output on a pipe, its standard error in a file.
struct CliProcess {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
};
CliProcess startCli(const std::vector<std::string>& args, const std::string& errFile);
// Its standard output up to the next newline (without it); empty at the end.
std::string readLine(const CliProcess& cli);
// Waits for it to end, reading the rest of its standard output into rest: its exit
// status, or -1 when a signal ended it.
int waitCli(CliProcess& cli, std::string& rest);
