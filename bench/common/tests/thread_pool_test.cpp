#include "bench/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Case {
    const char* name;
    unsigned threads;
    std::size_t n;
    std::size_t grain;
};

class ThreadPoolCover : public ::testing::TestWithParam<Case> {};

// Every index is visited exactly once, in ranges inside [0, n), call after call on one pool,
// and only the pool's own threads (the caller's included) run the bodies.
TEST_P(ThreadPoolCover, VisitsEveryIndexOnceOnItsOwnThreads)
{
    const Case c = GetParam();
    bench::ThreadPool pool(c.threads);
    EXPECT_EQ(pool.threads(), std::max(1u, c.threads));
    std::mutex mutex;
    std::set<std::thread::id> runners;
    for (int call = 0; call < 50; ++call) {
        std::vector<std::atomic<int>> visits(c.n);
        std::atomic<bool> outside{false};
        pool.parallelFor(
            c.n,
            [&](std::size_t begin, std::size_t end) {
                if (begin >= end || end > c.n) outside = true;
                for (std::size_t i = begin; i < end && i < c.n; ++i) ++visits[i];
                std::lock_guard<std::mutex> lock(mutex);
                runners.insert(std::this_thread::get_id());
            },
            c.grain);
        ASSERT_FALSE(outside) << "call " << call;
        for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(visits[i].load(), 1) << "index " << i << ", call " << call;
    }
    EXPECT_LE(runners.size(), std::size_t(std::max(1u, c.threads)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadPoolCover,
                         ::testing::Values(Case{"OneThread", 1, 1000, 0}, Case{"Static", 4, 1001, 0},
                                           Case{"FewerItemsThanThreads", 8, 3, 0}, Case{"Grains", 4, 1000, 7},
                                           Case{"GrainAboveN", 3, 5, 64}, Case{"Empty", 4, 0, 0},
                                           Case{"ZeroThreads", 0, 10, 3}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With one range per thread, the workers take ranges too: the caller does not run them all.
TEST(ThreadPool, StaticRangesRunOnSeveralThreads)
{
    bench::ThreadPool pool(4);
    std::atomic<int> entered{0};
    std::mutex mutex;
    std::set<std::thread::id> runners;
    // each range waits (a while at most) until every range has started, which only several
    // threads can do
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pool.parallelFor(4, [&](std::size_t, std::size_t) {
        ++entered;
        while (entered.load() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mutex);
        runners.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(entered.load(), 4);
    EXPECT_EQ(runners.size(), 4u);
}

// A throwing body reaches the caller after the other ranges have ended, and the pool still works.
TEST(ThreadPool, RethrowsAndStaysUsable)
{
    bench::ThreadPool pool(4);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.parallelFor(
                     100,
                     [&](std::size_t begin, std::size_t end) {
                         ran += int(end - begin);
                         if (begin == 0) throw std::runtime_error("range 0");
                     },
                     10),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 100);
    std::atomic<int> sum{0};
    pool.parallelFor(100, [&](std::size_t begin, std::size_t end) { sum += int(end - begin); });
    EXPECT_EQ(sum.load(), 100);
}

}  // namespace
