/*
 * Quotes single words for a shell command line and runs whole command lines through popen,
 * gathering their standard output until it ends.
 */
#include "tests/support/command.h"

#include <cstdio>

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // A quote can't stand inside single quotes, so it's becomes 'it'\''s': close, an escaped
    // quote, open again.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}
