#pragma once

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service_interface/benchmark_service_callback.h"
#include "service_interface/testing/null_benchmark_service.h"

namespace app_test {

// A service that plays scripts on a worker thread of its own and hands their callbacks to
// the GUI thread the way the real one does: queued, announced with requestProcessEvents,
// run one at a time by processEvents. Records what the GUI asked of it. Owned by the test:
// release only marks it released.
class FakeService : public bsvc::NullBenchmarkService {
public:
    using Script = std::function<void(FakeService&)>;

    explicit FakeService(bsvc::BenchmarkServiceCallback* callback = nullptr) : callback_(callback) {}
    ~FakeService() override { joinWorker(); }

    void setCallback(bsvc::BenchmarkServiceCallback* callback) { callback_ = callback; }

    // Run on the worker thread by start and acceptSynchronization.
    Script onStart;
    Script onAccept;

    // From a script: queue a callback for the GUI thread.
    void post(std::function<void(bsvc::BenchmarkServiceCallback&)> call)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(call));
        }
        callback_->requestProcessEvents();
    }
    // From a script: wait until the test opens the gate.
    void waitForGate()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        gateChanged_.wait(lock, [this] { return gateOpen_; });
        gateOpen_ = false;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gateOpen_ = true;
        gateChanged_.notify_all();
    }

    bool workerRunning() const { return worker_.joinable(); }

    // what the GUI did
    std::vector<std::pair<bsvc::ConfigIndex, std::string>> configPushes;
    std::vector<std::pair<int, int>> starts;
    int stopCalls = 0;
    int acceptCalls = 0;
    int stopTestsCalls = 0;
    int runTestCalls = 0;
    // loadTest: whether a context came, and the size
    struct Load {
        bool withContext;
        int width, height;
    };
    std::vector<Load> loads;
    int processEventsCalls = 0;
    int callbacksOffGuiThread = 0;
    bool released = false;

    void release() override { released = true; }
    void setConfig(bsvc::ConfigIndex index, const char* value) override
    {
        configPushes.emplace_back(index, value);
        config_[index] = value;
        if (index == bsvc::ConfigIndex::Locale) callback_->languageChanged();
    }
    const char* getConfig(bsvc::ConfigIndex index) override
    {
        auto found = config_.find(index);
        if (found != config_.end()) return found->second.c_str();
        if (index == bsvc::ConfigIndex::SyncEnabled) return "true";
        if (index == bsvc::ConfigIndex::Corporate || index == bsvc::ConfigIndex::Windowed) return "false";
        return "";
    }
    void processEvents() override
    {
        ++processEventsCalls;
        for (;;) {
            std::function<void(bsvc::BenchmarkServiceCallback&)> call;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) return;
                call = std::move(queue_.front());
                queue_.pop_front();
            }
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++callbacksOffGuiThread;
            call(*callback_);
        }
    }
    void start(int graphicsApiMask, int computeApiMask) override
    {
        starts.emplace_back(graphicsApiMask, computeApiMask);
        callback_->showStatus("Loading");
        runOnWorker(onStart);
    }
    void stop() override
    {
        ++stopCalls;
        openGate();
        joinWorker();
    }
    void acceptSynchronization() override
    {
        ++acceptCalls;
        runOnWorker(onAccept);
    }
    void stopTests() override { ++stopTestsCalls; }
    void runTest() override { ++runTestCalls; }
    void loadTest(GraphicsContext* context, int width, int height) override
    {
        loads.push_back({context != nullptr, width, height});
    }

private:
    void runOnWorker(const Script& script)
    {
        joinWorker();
        if (script) worker_ = std::thread([this, script] { script(*this); });
    }
    void joinWorker()
    {
        if (worker_.joinable()) worker_.join();
    }

    bsvc::BenchmarkServiceCallback* callback_;
    std::map<bsvc::ConfigIndex, std::string> config_;
    std::mutex mutex_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
    std::deque<std::function<void(bsvc::BenchmarkServiceCallback&)>> queue_;
    std::thread worker_;
};

}  // namespace app_test
