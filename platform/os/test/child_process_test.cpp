#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_end.h"
#include "os/child_process.h"

using os::ChildOutput;
using os::ChildProcess;
using End = ChildOutput::End;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kCap = 100;

struct ChildCase {
    const char* name;
    std::vector<std::string> argv;
    std::chrono::milliseconds timeout;
    End end;
    int status;
    std::string output;  // what is read back, "*" for a run of kCap zero bytes
};

std::vector<std::string> shell(const char* script) { return {"/bin/sh", "-c", script}; }

}  // namespace

TEST(ChildProcess, EachWayAChildEndsIsReportedWithWhatItWrote)
{
    const std::string capped(kCap, '\0');
    const ChildCase cases[] = {
        {"writes and exits", shell("printf 'one\\ntwo'"), 20s, End::exited, 0, "one\ntwo"},
        {"exit code kept", shell("printf partial; exit 3"), 20s, End::exited, 3, "partial"},
        {"reads an empty standard input", {"/bin/cat"}, 20s, End::exited, 0, ""},
        {"crashes", shell("printf '{'; kill -SEGV $$"), 20s, End::signalled, SIGSEGV, "{"},
        {"writes past the cap", shell("head -c 100000 /dev/zero"), 20s, End::oversized, -1, capped},
        {"hangs with its output open", shell("printf early; exec sleep 60"), 200ms, End::timedOut, -1, "early"},
        {"hangs after closing its output", shell("exec >&-; exec sleep 60"), 200ms, End::timedOut, -1, ""},
        {"leaves a child holding its output", shell("sleep 60 & printf gone"), 200ms, End::timedOut, -1, "gone"},
        {"missing program", {"/nonexistent/calcuvia-child"}, 20s, End::notStarted, -1, ""},
    };
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child(c.argv);
        EXPECT_EQ(child.started(), c.end != End::notStarted);
        const ChildOutput out = child.finish(kCap, c.timeout);
        EXPECT_EQ(out.end, c.end) << out.describe();
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.output, c.output);
        EXPECT_EQ(out.succeeded(), c.end == End::exited && c.status == 0);
        EXPECT_FALSE(child.started());
        if (c.end == End::notStarted) {
            EXPECT_NE(out.error.find("/nonexistent/calcuvia-child"), std::string::npos);
        }
    }
}

TEST(ChildProcess, AChildNotWaitedForIsKilledAndReapedWithItsGroup)
{
    pid_t group = -1;
    {
        ChildProcess child(shell("exec sleep 60"));
        ASSERT_TRUE(child.started());
        group = child.pid();
        EXPECT_EQ(::kill(-group, 0), 0);
    }
    // reaped: no such process group any more (a zombie would still answer)
    EXPECT_EQ(::kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// A child that wrote its output and ended before finish() is called, past its deadline, still
// counts as ended: what is there already is read, not judged late.
TEST(ChildProcess, AnAnswerThatArrivedBeforeALateFinishIsKept)
{
    ChildProcess child(shell("printf answer"));
    ASSERT_TRUE(child.started());
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
    const ChildOutput out = child.finish(kCap, 0ms);
    EXPECT_TRUE(out.succeeded()) << out.describe();
    EXPECT_EQ(out.output, "answer");
}

// Without a pidfd (a kernel or sandbox without pidfd_open) the end is looked for until the
// deadline: a child that closed its output but runs on is cut short, not waited for forever,
// and one that ended is left to be reaped with its exit code.
TEST(ChildProcess, WithoutAPidfdTheEndIsAwaitedOnlyUntilTheDeadline)
{
    const struct {
        const char* name;
        const char* script;
        bool ends;
    } cases[] = {
        {"exits", "exec >&-; exit 4", true},
        {"hangs after closing its output", "exec >&-; exec sleep 60", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child(shell(c.script));
        ASSERT_TRUE(child.started());
        const auto deadline = std::chrono::steady_clock::now() + (c.ends ? 20s : 200ms);
        EXPECT_EQ(os::child_end::endsBefore(child.pid(), -1, deadline), c.ends);
        const ChildOutput out = child.finish(kCap, c.ends ? 20s : 0ms);
        EXPECT_EQ(out.end, c.ends ? End::exited : End::timedOut) << out.describe();
        if (c.ends) {
            EXPECT_EQ(out.status, 4);
        }
    }
}

TEST(ChildProcess, ThisProgramsPathNamesTheRunningBinary)
{
    const std::filesystem::path self = os::thisProgramPath();
    EXPECT_TRUE(self.is_absolute()) << self;
    EXPECT_EQ(self.filename(), "calcuvia_os_test");
    EXPECT_TRUE(std::filesystem::is_regular_file(self)) << self;
}
