#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace http_client {
namespace testing {

// A flag that turns true once, waking whoever waits on it: a relay's pause ends at once when
// its endpoint stops.
class StopSignal {
public:
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    explicit operator bool() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

    // Waits `pause`; false, at once, when the signal is (or turns) stopped.
    bool pauseUnlessStopped(std::chrono::milliseconds pause) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return !changed_.wait_for(lock, pause, [this] { return stopped_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopped_ = false;
};

}  // namespace testing
}  // namespace http_client
