/*
 * Checks the task queue in both its modes: served by the test's own thread through runPending, and
 * by a thread of its own between start and stop. The tasks mostly append to local vectors, whose
 * contents then show order and count. These vectors need no lock, because the test reads them only
 * after stop has joined the serving thread. The remaining tests cover throwing tasks and tasks
 * still queued when the executor is destroyed.
 */
#include "executor/executor.h"

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace bsvc;

TEST(Executor, RunPendingRunsInOrderIncludingTasksPostedMeanwhile)
{
    Executor executor;
    executor.runPending();  // empty queue: returns at once

    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        // Posted from inside a running task, 3 lands behind 2, which is already queued; hence the
        // order 1, 2, 3.
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    executor.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    executor.runPending();
    EXPECT_EQ(order.size(), 3u);  // each task ran once
}

TEST(Executor, StopRunsEveryEarlierTaskOnTheServingThread)
{
    Executor executor;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    // Posting before start is allowed: the tasks wait in the queue, and stop puts its own task
    // behind them.
    for (int i = 0; i < 3; ++i)
        executor.post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    executor.start();
    executor.stop();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Executor, TaskPostedAfterStopIsDroppedUnrun)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        Executor executor;
        executor.start();
        executor.stop();
        executor.post([token, &ran] { ran = true; });
        // One count is the test's token, the other the copy held by the queued task.
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);  // destroyed with the executor
}

// With no thread to join, stop leaves the queue alone, and the waiting task can still be run by
// runPending.
TEST(Executor, StopWithoutStartReturns)
{
    Executor executor;
    bool ran = false;
    executor.post([&] { ran = true; });
    executor.stop();
    EXPECT_FALSE(ran);
    executor.runPending();
    EXPECT_TRUE(ran);
}

TEST(Executor, ConcurrentPostsRunEachTaskOnceInPerThreadOrder)
{
    constexpr int kThreads = 4;
    constexpr int kTasks = 2000;
    Executor executor;
    // The outer vector gets its full size here, so the tasks only append to inner vectors and
    // never move them. All appending happens on the serving thread.
    std::vector<std::vector<int>> seen(kThreads);
    executor.start();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) executor.post([&, t, i] { seen[t].push_back(i); });
        });
    // The posters are joined before stop, so its task queues behind all 8000 others and none is
    // left unrun.
    for (std::thread& p : posters) p.join();
    executor.stop();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks)) << "poster " << t;
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i) << "poster " << t;
    }
}

TEST(Executor, ThrowingTaskInRunPendingReachesCallerAndKeepsTheRestQueued)
{
    Executor executor;
    std::vector<int> order;
    executor.post([&] { order.push_back(1); });
    executor.post([] { throw std::runtime_error("boom"); });
    executor.post([&] { order.push_back(2); });
    // The throwing task has left the queue before it runs, so the second runPending starts with
    // the task after it and does not throw again.
    EXPECT_THROW(executor.runPending(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1}));
    executor.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Executor, ThrowingTaskDoesNotEndTheServingThread)
{
    Executor executor;
    std::vector<int> order;
    executor.post([] { throw std::runtime_error("boom"); });
    // An int is no std::exception, so this one reaches the catch-all handler of the serving loop.
    executor.post([] { throw 42; });
    executor.post([&] { order.push_back(1); });
    executor.start();
    executor.stop();
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST(Executor, DestroyingAStartedExecutorJoinsItsThreadAndDropsWaitingTasks)
{
    auto token = std::make_shared<int>(0);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    bool waitingRan = false;
    // Declared outside the block because the thread must still run while the executor's destructor
    // waits, and is joined after it.
    std::thread releaser;
    {
        Executor executor;
        executor.start();
        executor.post([&] {
            entered.set_value();
            released.wait();
            finished = true;
        });
        executor.post([token, &waitingRan] { waitingRan = true; });
        // Waits until the first task is running. Otherwise the destructor could drop it unrun, and
        // finished would stay false.
        entered.get_future().wait();
        // lets the running task end once the destructor has dropped the waiting one
        releaser = std::thread([&] {
            while (token.use_count() > 1) std::this_thread::yield();
            // The count falls to 1 only when the destructor has dropped the waiting task.
            // Releasing the running one earlier would let the serving thread go on to the waiting
            // task.
            release.set_value();
        });
    }
    EXPECT_TRUE(finished);  // the destructor waited for the running task
    EXPECT_FALSE(waitingRan);
    releaser.join();
}
