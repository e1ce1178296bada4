/*
 * Runs code in a forked child and collects its standard output through a pipe until the child
 * closes it, then reaps the child for its exit code. Running a program is the same path with a
 * body that replaces the child's image.
 */
#include "drivers/testing/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace drivers_testing {

std::vector<std::string> ChildRun::lines() const
{
    std::vector<std::string> result;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line)) result.push_back(line);
    return result;
}

ChildRun runInChild(const std::function<int()>& body)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    // Text still buffered here would be copied by fork and printed a second time by the child.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        const int result = body();
        std::fflush(stdout);
        // _exit skips the exit handlers and stdio flushing inherited from the parent, hence the
        // explicit flush before it.
        _exit(result);
    }
    // While the parent holds a write end, read never reports end of file.
    close(fds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the reading, since a child blocked on a full pipe would never exit. A
    // child killed by signal 11 gives 139.
    if (waitpid(pid, &status, 0) == pid)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ChildRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment)
{
    // The variables are set inside the child, so the caller's environment stays unchanged.
    return runInChild([&] {
        for (const std::string& entry : environment) {
            const auto equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails; 127 is also the shell's status for a command not found.
        return 127;
    });
}

}  // namespace drivers_testing
