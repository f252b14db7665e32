/*
 * Starts obscurio-cli or a shell command line and collects its output. runCli goes through
 * runCommand, which blocks until the command ends. startCli returns at once; readLine can then
 * follow the output, and waitCli comes last, because it closes the pipe and reaps the child.
 */
#include "tests/cli/run_cli.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/paths.h"

CliRun runCommand(const std::string& command, const std::string& dir) {
    CliRun run;
    const std::string errFile = dir + "/stderr.txt";
    // The parentheses make both redirections cover the whole line, such as a pipeline. Errors go
    // to a file, so there is one pipe to drain and the command cannot block on a second.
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

CliProcess startCli(const std::vector<std::string>& args, const std::string& errFile) {
    CliProcess cli;
    int pipeOut[2];
    if (pipe(pipeOut) != 0) return cli;
    const std::string program = buildPath("obscurio-cli");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into words, so words must not change before execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    cli.pid = fork();
    if (cli.pid == 0) {
        dup2(pipeOut[1], STDOUT_FILENO);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
        close(pipeOut[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // With this end left open here, reads would wait forever instead of seeing the end of output.
    close(pipeOut[1]);
    cli.out = pipeOut[0];
    return cli;
}

std::string readLine(const CliProcess& cli) {
    std::string line;
    char c;
    while (read(cli.out, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

int waitCli(CliProcess& cli, std::string& rest) {
    // Draining comes before waitpid: a child stuck writing to a full pipe would not end.
    char buffer[4096];
    ssize_t n;
    while ((n = read(cli.out, buffer, sizeof buffer)) > 0) rest.append(buffer, size_t(n));
    close(cli.out);
    cli.out = -1;
    int status = 0;
    waitpid(cli.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
