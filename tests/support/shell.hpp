#pragma once

// Runs a command line through /bin/sh for tests that check our files with outside tools.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace rizi::testing {

// One argument for /bin/sh, whatever it contains.
inline std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

struct ShellOutput {
    int exitCode = -1;
    std::string text;  // standard output, trimmed of its last newline
};

inline ShellOutput runShell(const std::string& command) {
    ShellOutput output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.text.append(buffer, count);
    const int status = ::pclose(pipe);
    output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!output.text.empty() && (output.text.back() == '\n' || output.text.back() == '\r')) output.text.pop_back();
    return output;
}

}  // namespace rizi::testing
