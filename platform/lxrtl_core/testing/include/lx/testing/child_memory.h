#pragma once

// Runs work in a forked child process and reports how much memory it made resident: for tests
// that bound what a reader allocates for a small hostile input. The caller must be the only
// thread that matters to the work (fork copies only the calling thread).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace lx {
namespace testing {

struct ChildRun {
    bool exited = false;   // the child returned from work (exit code `code`)
    int code = -1;
    std::size_t grown = 0;  // its peak resident memory above what it had at the fork, bytes
};

inline std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// work () -> int, the child's exit code. The child's address space is capped at `cap` bytes
// above the parent's, so that a fault costs the machine at most that much.
template <typename Work>
ChildRun runInChild(std::size_t cap, Work&& work)
{
    std::fflush(nullptr);
    const std::size_t before = residentBytes();
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{};
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + cap;
        setrlimit(RLIMIT_AS, &limit);
        _exit(work());
    }
    ChildRun run;
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    run.grown = peak > before ? peak - before : 0;
    return run;
}

}  // namespace testing
}  // namespace lx
