/*
 * Supplies the clock and the timers the service runs on, built on Poco, so ticks arrive on a Poco
 * thread.
 */
#include "service/service_timer.h"

#include <Poco/Timer.h>
#include <Poco/Timestamp.h>

#include <mutex>

namespace bsvc {

namespace {

class PocoServiceTimer : public ServiceTimer {
public:
    ~PocoServiceTimer() override { stop(); }

    void start(long startDelayMs, long periodMs, Tick tick) override
    {
        // Has to run before the lock is taken, because stop() locks the same non-recursive mutex.
        stop();
        std::lock_guard<std::mutex> lock(mutex_);
        tick_ = std::move(tick);
        // A period of 0 makes the timer fire once.
        timer_ = std::make_unique<Poco::Timer>(startDelayMs, periodMs);
        timer_->start(Poco::TimerCallback<PocoServiceTimer>(*this, &PocoServiceTimer::onTimer));
    }

    void stop() override
    {
        std::unique_ptr<Poco::Timer> timer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timer.swap(timer_);
        }
        // Poco waits here for a running callback, so the mutex is already released, and a tick
        // must not call stop() or start() itself.
        if (timer) timer->stop();
    }

private:
    void onTimer(Poco::Timer&) { tick_(); }

    std::mutex mutex_;
    std::unique_ptr<Poco::Timer> timer_;
    Tick tick_;
};

}  // namespace

ServiceClock ServiceClock::system()
{
    ServiceClock clock;
    clock.nowMicroseconds = [] { return static_cast<std::int64_t>(Poco::Timestamp().epochMicroseconds()); };
    clock.makeTimer = [] { return std::make_unique<PocoServiceTimer>(); };
    return clock;
}

}  // namespace bsvc
