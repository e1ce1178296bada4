/*
 * A stopwatch that adds up the intervals between start and stop, plus a sleep helper. Elapsed
 * times cover closed intervals only, and each stop needs its own start before it.
 */
#include "qb/timer.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace qb {

namespace {

constexpr std::uint64_t kTicksPerSecond = 1000000000;  // the counter counts nanoseconds

std::int64_t counterNow()
{
    // The monotonic clock does not jump when the wall-clock time is set, so differences stay
    // usable.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * static_cast<std::int64_t>(kTicksPerSecond) + now.tv_nsec;
}

}  // namespace

Timer::Timer() = default;

std::uint64_t Timer::frequency() { return kTicksPerSecond; }

void Timer::start() { startCount_ = counterNow(); }

void Timer::stop() { accumulated_ += counterNow() - startCount_; }

void Timer::reset() { accumulated_ = 0; }

std::int64_t Timer::elapsedMs() const
{
    // 1000000000 / 1000 leaves 1000000 ticks per millisecond; the fraction is cut off, so 1999999
    // ns reads as 1.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(accumulated_) / (kTicksPerSecond / 1000));
}

std::int64_t Timer::elapsedUs() const
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(accumulated_) / (kTicksPerSecond / 1000000));
}

void sleepMs(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace qb
