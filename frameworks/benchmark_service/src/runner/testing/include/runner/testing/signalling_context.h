#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "graphics/graphics_context.h"

namespace runner_test {

// A context that lets a test wait until the plug-in has used it a number of times (the
// fixture plug-in makes it current when it enters init and when it enters run), and counts
// the times it was handed back (detachThread).
class SignallingContext : public GraphicsContext {
public:
    bool isValid() override { return true; }
    bool makeCurrent() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        signal_.notify_all();
        return true;
    }
    bool detachThread() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++detaches_;
        return true;
    }
    bool swapBuffers() override { return true; }
    std::int32_t contextType() override { return OPENGL; }
    std::int32_t majorVersion() override { return 4; }
    std::int32_t minorVersion() override { return 5; }
    bool hasFlag(int) override { return false; }

    void waitForCalls(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [&] { return calls_ >= n; });
    }
    int calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    int detaches()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return detaches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    int calls_ = 0;
    int detaches_ = 0;
};

}  // namespace runner_test
