#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace os {

// This program's own path (what /proc/self/exe names), or "" when it cannot be read: what a
// program starts to run itself, or a program beside it, as a child.
std::string thisProgramPath();

// How a child run by ChildProcess ended.
struct ChildOutput {
    enum class End {
        notStarted,  // the program could not be started (error says why)
        exited,      // it ended by itself with exit code `status`
        signalled,   // a signal (`status`) ended it
        timedOut,    // it was still running at the deadline and was killed
        oversized,   // it wrote more than the cap and was killed
    };
    End end = End::notStarted;
    int status = -1;
    std::string output;  // its standard output, at most the cap
    std::string error;

    bool succeeded() const { return end == End::exited && status == 0; }
    // One line for a log: how it ended.
    std::string describe() const;
};

// A program started with its standard output on a pipe to this process, standard input on
// /dev/null, standard error shared with this process, in a process group of its own. Safe to
// start from any thread (posix_spawn; no descriptor of this process leaks into it). The
// destructor kills (the whole group) and reaps a child that finish() has not waited for.
class ChildProcess {
public:
    // argv[0] is the program's path (no search).
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's process id (also its group's) while it runs, else -1.
    pid_t pid() const { return pid_; }

    // Reads the child's output until it closes it and ends, until it wrote more than maxBytes,
    // or until `timeout` after the start has passed; in the last two cases kills its group.
    // Always reaps the child. Call once; later calls answer notStarted.
    ChildOutput finish(std::size_t maxBytes, std::chrono::milliseconds timeout);

private:
    void killAndReap();

    pid_t pid_ = -1;
    int output_ = -1;  // the pipe's reading end
    int exited_ = -1;  // a descriptor readable once the child ended (pidfd), or -1
    std::chrono::steady_clock::time_point start_;
    std::string error_;
};

}  // namespace os
