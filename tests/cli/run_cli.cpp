#include "tests/cli/run_cli.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/paths.h"

CliRun runCommand(const std::string& command, const std::string& dir) {
    CliRun run;
    const std::string errFile = dir + "/stderr.txt";
    FILE* pipe = popen(("(" + command + ") 2>" + shellQuoted(errFile) + " </dev/null").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* f = fopen(errFile.c_str(), "r")) {
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) run.err.append(buffer, n);
        fclose(f);
    }
    return run;
}

CliRun runCli(const std::string& args, const std::string& dir) {
    return runCommand(shellQuoted(buildPath("obscurio-cli")) + " " + args, dir);
}
