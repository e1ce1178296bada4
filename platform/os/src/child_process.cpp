#include "os/child_process.h"

#include "child_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

extern char** environ;

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

void closeDescriptor(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits for the child to end; its wait status, or -1 when it cannot be waited for.
int reap(pid_t pid)
{
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return -1;
    }
}

// Milliseconds left until the deadline for poll(), rounded up; 0 once it has passed.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is readable or the deadline passes; false at the deadline. Once the deadline
// has passed it still looks once, so what is there already is never judged late.
bool readableBefore(int fd, Clock::time_point deadline)
{
    for (;;) {
        const int wait = millisecondsLeft(deadline);
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // let the read report it
        if (wait == 0) return false;
    }
}

// The pipe's writing end becomes the child's standard output; standard input reads nothing.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    explicit SpawnSetup(int outputFd)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_init(&attributes);
        // its own process group (so that a kill reaches what it started), no blocked or
        // caught signals inherited from this process's threads
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
};

}  // namespace

bool child_end::endsBefore(pid_t pid, int pidfd, Clock::time_point deadline)
{
    if (pidfd >= 0) return readableBefore(pidfd, deadline);
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        siginfo_t info{};
        const int looked = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (looked == 0 && info.si_pid == pid) return true;
        if (looked < 0 && errno != EINTR) return true;  // not a child to wait for: reaping says so
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

std::string thisProgramPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string ChildOutput::describe() const
{
    switch (end) {
    case End::notStarted: return "could not be started: " + error;
    case End::exited: return "exited with code " + std::to_string(status);
    case End::signalled: return "was ended by signal " + std::to_string(status);
    case End::timedOut: return "was still running at its deadline";
    case End::oversized: return "wrote more than it may";
    }
    return "ended in an unknown way";
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : start_(Clock::now())
{
    if (argv.empty()) {
        error_ = "no program given";
        return;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int spawned = 0;
    {
        SpawnSetup setup(pipeFds[1]);
        spawned = ::posix_spawn(&pid_, argv[0].c_str(), &setup.actions, &setup.attributes, arguments.data(), environ);
    }
    ::close(pipeFds[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(pipeFds[0]);
        error_ = argv[0] + ": " + std::strerror(spawned);
        return;
    }
    output_ = pipeFds[0];
    exited_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess()
{
    if (started()) killAndReap();
    closeDescriptor(output_);
    closeDescriptor(exited_);
}

void ChildProcess::killAndReap()
{
    ::kill(-pid_, SIGKILL);
    reap(pid_);
    pid_ = -1;
}

ChildOutput ChildProcess::finish(std::size_t maxBytes, std::chrono::milliseconds timeout)
{
    ChildOutput result;
    if (!started()) {
        result.error = error_.empty() ? "finished already" : error_;
        return result;
    }
    const Clock::time_point deadline = start_ + timeout;
    std::optional<ChildOutput::End> cutShort;  // why the child is killed, when it is
    char buffer[4096];
    while (!cutShort) {
        if (!readableBefore(output_, deadline)) {
            cutShort = ChildOutput::End::timedOut;
            break;
        }
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // closed (or unreadable): the child's end decides
        const std::size_t room = maxBytes - result.output.size();
        result.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room) cutShort = ChildOutput::End::oversized;
    }
    closeDescriptor(output_);
    // its output is closed; it may still hang before it ends
    if (!cutShort && !child_end::endsBefore(pid_, exited_, deadline)) cutShort = ChildOutput::End::timedOut;
    closeDescriptor(exited_);
    if (cutShort) {
        killAndReap();
        result.end = *cutShort;
        return result;
    }
    const int status = reap(std::exchange(pid_, -1));
    if (status < 0) {
        result.end = ChildOutput::End::exited;  // with status -1: not a success
    } else if (WIFSIGNALED(status)) {
        result.end = ChildOutput::End::signalled;
        result.status = WTERMSIG(status);
    } else {
        result.end = ChildOutput::End::exited;
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace os
