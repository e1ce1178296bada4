/*
 * Drives AttemptLimiter with a clock the tests set by hand, so waits are exact and nothing sleeps.
 * One test follows single addresses through burst and refill; the other checks that addresses are
 * dropped once they have rested.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "datahost/attempt_limiter.h"

using namespace std::chrono_literals;
using datahost::AttemptLimit;
using datahost::AttemptLimiter;

TEST(AttemptLimiter, EachAddressHasItsBurstThenOneAttemptPerRefill)
{
    // The limiter's clock reads this variable by reference, so assigning to it moves time for the
    // limiter.
    AttemptLimiter::Clock::time_point now{};
    AttemptLimiter limiter(AttemptLimit{3, 10s}, [&] { return now; });
    struct Step {
        const char* name;
        std::chrono::milliseconds at;  // since the start
        const char* address;
        std::chrono::seconds wait;     // what the attempt is told; 0: allowed
    };
    // The steps share one limiter and build on each other. Three attempts are spent by 1000 ms and
    // the first refill is due at 10000 ms, so 9 s remain; at 1500 ms the 8.5 s left are rounded up
    // to 9, and at 9999 ms the last millisecond to 1.
    const Step steps[] = {
        {"first of the burst", 0ms, "10.0.0.1", 0s},
        {"second of the burst", 0ms, "10.0.0.1", 0s},
        {"third of the burst", 1000ms, "10.0.0.1", 0s},
        {"past the burst", 1000ms, "10.0.0.1", 9s},
        {"refused ones are not counted", 1500ms, "10.0.0.1", 9s},
        {"another address has its own burst", 1500ms, "10.0.0.2", 0s},
        {"a moment before the refill", 9999ms, "10.0.0.1", 1s},
        {"one refill later", 10000ms, "10.0.0.1", 0s},
        {"the next waits a whole refill", 10000ms, "10.0.0.1", 10s},
        {"a long rest gives the whole burst back", 100000ms, "10.0.0.1", 0s},
        {"second after the rest", 100000ms, "10.0.0.1", 0s},
        {"third after the rest", 100000ms, "10.0.0.1", 0s},
        {"but no more", 100000ms, "10.0.0.1", 10s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        now = AttemptLimiter::Clock::time_point(step.at);
        EXPECT_EQ(limiter.attempt(step.address).count(), step.wait.count());
    }
}

TEST(AttemptLimiter, ForgetsRestedAddressesOnly)
{
    AttemptLimiter::Clock::time_point now{};
    AttemptLimiter limiter(AttemptLimit{1, 60s}, [&] { return now; });
    // A new address every 100 ms: about 600 of them within a refill at any time.
    constexpr int kAddresses = 5000;
    // Each address is new and has a burst of 1, so each attempt is allowed. The clock ends at
    // 499.9 s.
    for (int i = 0; i < kAddresses; ++i) {
        now = AttemptLimiter::Clock::time_point(std::chrono::milliseconds(100 * i));
        ASSERT_EQ(limiter.attempt("10.1." + std::to_string(i)).count(), 0) << i;
    }
    // Without forgetting there would be 5000; the bound is well above 600, so rested addresses
    // need not be dropped at once.
    EXPECT_LT(limiter.addresses(), 2000u);
    // the latest are still counted
    EXPECT_EQ(limiter.attempt("10.1." + std::to_string(kAddresses - 1)).count(), 60);
    // 49.9 s after its attempt: 10.1 s to go, rounded up
    EXPECT_EQ(limiter.attempt("10.1." + std::to_string(kAddresses - 500)).count(), 11);
}
