#pragma once

// What a shell command prints, for tests that read a tool's output (nm, readelf, objdump).

#include <cstdio>
#include <string>

namespace lx {
namespace testing {

struct CommandOutput {
    bool ok = false;   // the command ran and exited with 0
    std::string text;  // its standard output ("cannot run …" when it could not be started)
};

inline CommandOutput runCommand(const std::string& command)
{
    CommandOutput result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        result.text = "cannot run " + command;
        return result;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, n);
    result.ok = pclose(pipe) == 0;
    return result;
}

}  // namespace testing
}  // namespace lx
