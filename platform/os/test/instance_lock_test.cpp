/*
 * Checks os::InstanceLock within one process, across processes and after a holder has ended. Each
 * test gets its lock path in a folder that SetUp creates and TearDown removes. Steps meant for
 * another process run through inChild, which turns their bool into an exit status: 0 for true, 1
 * for false.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "os/instance_lock.h"

namespace fs = std::filesystem;

namespace {

class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("instance_lock_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "calcuvia.lock").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // The exit status of a child process that runs the step and exits with its answer.
    static int inChild(const std::function<bool()>& step)
    {
        const pid_t child = ::fork();
        // _exit skips the destructors and exit handlers copied from the parent, so the child does
        // not run the test program's own shutdown.
        if (child == 0) ::_exit(step() ? 0 : 1);
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder;
    std::string path;
};

}  // namespace

TEST_F(InstanceLockTest, ASecondHolderIsRefusedWhileTheFirstHoldsItAndAllowedAfter)
{
    os::InstanceLock first;
    ASSERT_TRUE(first.acquire(path)) << first.error();
    EXPECT_TRUE(fs::exists(path));

    os::InstanceLock second;
    // Refused inside one process too, because flock ties the lock to the open file and second
    // opened its own.
    EXPECT_FALSE(second.acquire(path));
    EXPECT_FALSE(second.isHeld());
    EXPECT_TRUE(second.heldByAnother());
    EXPECT_NE(second.error().find("held by another instance"), std::string::npos) << second.error();
    // another process as well
    EXPECT_EQ(inChild([&] { return os::InstanceLock().acquire(path); }), 1);

    first.release();
    EXPECT_TRUE(second.acquire(path)) << second.error();
    second.release();
    EXPECT_EQ(inChild([&] { return os::InstanceLock().acquire(path); }), 0);
}

TEST_F(InstanceLockTest, AHolderThatEndsWithoutReleasingLeavesTheLockFree)
{
    // the child takes the lock and ends without releasing it
    EXPECT_EQ(inChild([&] {
                  // _exit runs no static destructors, so release() is not called; the lock goes
                  // when the kernel closes the ended child's descriptors.
                  static os::InstanceLock held;
                  if (!held.acquire(path)) return false;
                  ::_exit(0);
              }),
              0);
    os::InstanceLock next;
    EXPECT_TRUE(next.acquire(path)) << next.error();
}

TEST_F(InstanceLockTest, MovingKeepsTheLockAndAFolderThatIsMissingIsAnError)
{
    os::InstanceLock first;
    ASSERT_TRUE(first.acquire(path));
    os::InstanceLock moved(std::move(first));
    EXPECT_FALSE(first.isHeld());
    EXPECT_TRUE(moved.isHeld());
    // A fresh attempt still fails, so the move carried the lock over instead of dropping it.
    EXPECT_FALSE(os::InstanceLock().acquire(path));

    os::InstanceLock missing;
    // O_CREAT makes the file but not its folder, so open() fails before flock is tried.
    EXPECT_FALSE(missing.acquire((folder / "no such folder" / "calcuvia.lock").string()));
    EXPECT_FALSE(missing.heldByAnother());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}
