#pragma once

#include <functional>
#include <string>
#include <vector>

namespace drivers_testing {

// What a child process wrote to its standard output, and how it ended.
struct ChildRun {
    int exitCode = -1;  // the exit status, or 128 + signal number
    std::string output;
    std::vector<std::string> lines() const;
};

// Runs body in a forked child (fresh loader state for each case) with its stdout captured;
// the child exits with body's result.
ChildRun runInChild(const std::function<int()>& body);

// Runs a program with arguments and its stdout captured; environment entries are
// "NAME=value" texts added to the inherited environment.
ChildRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {});

}  // namespace drivers_testing
