#pragma once

#include <cstdint>

namespace qb {

// An interval timer over the monotonic clock: the sum of all start-stop intervals. The
// elapsed times may be read while it runs; they leave out the interval in progress.
class Timer {
public:
    Timer();

    void start();
    void stop();
    // Clears the sum; the last start stays.
    void reset();
    std::int64_t elapsedMs() const;
    std::int64_t elapsedUs() const;

    // Counter ticks per second.
    static std::uint64_t frequency();

private:
    std::int64_t startCount_ = 0;
    std::int64_t accumulated_ = 0;
};

// Suspends the calling thread.
void sleepMs(std::uint32_t milliseconds);

}  // namespace qb
