/*
 * Checks how CollectionAhead hands over its result: the sequence runs on another thread, take()
 * waits for it and gives the model out once, an exception reaches the taker, and destruction waits
 * as well. A Gate holds the sequence back where a test needs it to be still running at a known
 * point.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sysinf/machine_collection.h"

using sysinf::CollectionAhead;
using sysinf::SystemInfo;

namespace {

// Lets a test hold a sequence until it says so.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex and never reset, so a release() that comes before pass() is not lost.
    bool open = false;
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before the first wait and after each wake-up, which covers an
        // early release and spurious wake-ups.
        changed.wait(lock, [this] { return open; });
    }
};

}  // namespace

TEST(CollectionAhead, RunsOnItsOwnThreadAndHandsItsModelOverOnce)
{
    Gate gate;
    std::thread::id collector;
    int runs = 0;
    CollectionAhead ahead([&](SystemInfo& info) {
        gate.pass();
        collector = std::this_thread::get_id();
        ++runs;
        info.hasMultiGpu = true;
        info.cpu.resize(2);
    });
    EXPECT_TRUE(ahead.pending());
    gate.release();  // the sequence was held until now: take() has to wait for it
    SystemInfo info;
    ahead.take(info);
    // take() returned after the sequence had ended, so what it wrote is read here without a lock.
    EXPECT_EQ(runs, 1);
    EXPECT_NE(collector, std::this_thread::get_id());
    EXPECT_TRUE(info.hasMultiGpu);
    EXPECT_EQ(info.cpu.size(), 2u);
    EXPECT_FALSE(ahead.pending());
    EXPECT_THROW(ahead.take(info), std::logic_error);
}

TEST(CollectionAhead, AFailedStepIsRethrownWithWhatTheEarlierStepsFilled)
{
    CollectionAhead ahead([](SystemInfo& info) {
        info.cpu.resize(1);
        throw std::runtime_error("the OpenCL step failed");
    });
    SystemInfo info;
    try {
        ahead.take(info);
        FAIL() << "take() hid the sequence's exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the OpenCL step failed");
    }
    // take() moves the model out before it rethrows, so the CPU entry made before the throw
    // arrives.
    EXPECT_EQ(info.cpu.size(), 1u);
}

TEST(CollectionAhead, DestroyedUntakenItWaitsForTheRunningSequence)
{
    Gate gate;
    bool finished = false;
    // Declared outside the block: the destructor of the collection waits until this thread opens
    // the gate, so the thread must outlive it.
    std::thread opener;
    {
        CollectionAhead ahead([&](SystemInfo&) {
            gate.pass();
            finished = true;
        });
        opener = std::thread([&] { gate.release(); });
    }
    // Checked before the join, so it is the destructor's wait that makes this true.
    EXPECT_TRUE(finished);
    opener.join();
}
