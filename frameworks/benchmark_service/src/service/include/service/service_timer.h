#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace bsvc {

// A timer of the service: after startDelayMs the tick runs on the timer's own thread, then
// every periodMs (0: once). stop waits for a tick in progress; the tick must not wait for the
// thread that stops the timer.
class ServiceTimer {
public:
    using Tick = std::function<void()>;

    virtual ~ServiceTimer() = default;
    // Restarts a running timer.
    virtual void start(long startDelayMs, long periodMs, Tick tick) = 0;
    virtual void stop() = 0;
};

// Where the service takes its time and timers from; tests replace both.
struct ServiceClock {
    // Microseconds since the epoch.
    std::function<std::int64_t()> nowMicroseconds;
    std::function<std::unique_ptr<ServiceTimer>()> makeTimer;

    // The system clock and threads of Poco::Timer.
    static ServiceClock system();
};

}  // namespace bsvc
