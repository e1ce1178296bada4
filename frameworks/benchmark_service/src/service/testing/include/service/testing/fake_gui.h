#pragma once

// A recording stand-in for the main window, and timers and a clock that the tests drive.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/service_timer.h"
#include "service_interface/benchmark_service.h"
#include "service_interface/benchmark_service_callback.h"
#include "tfw/descriptor.h"

namespace service_test {

// Records every call as one text; with a service, answers the run notices as the benchmark
// page does (load after testStarting, run after testLoaded) when asked to.
class FakeGui : public bsvc::BenchmarkServiceCallback {
public:
    bsvc::BenchmarkService* service = nullptr;
    bool autoLoad = false;
    bool autoRun = false;

    void languageChanged() override { note("languageChanged"); }
    void showError(const char* key, const char* message, bool fatal) override
    {
        note(std::string("showError ") + key + " [" + message + "] " + (fatal ? "fatal" : "non-fatal"));
        if (fatal) fatalShown = true;
    }
    void showServerMessage(const char* text) override { note(std::string("showServerMessage ") + text); }
    void showStatus(const char* key) override { note(std::string("showStatus ") + key); }
    void askSync(std::int64_t bytes) override { note("askSync " + std::to_string(bytes)); }
    void setProgress(double, std::int64_t, std::int64_t) override { ++progressCalls; }
    void finishInitialization() override { note("finishInitialization"); }
    void loggedIn(const char* user) override { note(std::string("loggedIn ") + user); }
    void loggedOut() override { note("loggedOut"); }
    void signedUp() override { note("signedUp"); }
    void testStarting(const char* testId, const char* picture, const tfw::Graphics*,
                      const tfw::Descriptor* descriptor) override
    {
        lastPicture = picture;
        lastDescriptor = *descriptor;
        note(std::string("testStarting ") + testId);
        if (autoLoad) service->loadTest(nullptr, 320, 200);
    }
    void testLoaded() override
    {
        note("testLoaded");
        if (autoRun) service->runTest();
    }
    void testsFinished() override { note("testsFinished"); }
    void requestProcessEvents() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++requests_;
        }
        wake_.notify_all();
    }

    // Drains the service's queue on this thread, as the main window does on request, until
    // the predicate holds or a fatal error was shown (the service has stopped then).
    void pumpUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            if (fatalShown) {
                ADD_FAILURE() << "fatal error: " << calls().back();
                return;
            }
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return requests_ > 0; });
                requests_ = 0;
            }
            service->processEvents();
        }
    }
    void pumpUntilCall(const std::string& call)
    {
        pumpUntil([&] { return has(call); });
    }

    bool has(const std::string& call) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& c : calls_)
            if (c == call) return true;
        return false;
    }
    bool hasPrefix(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& c : calls_)
            if (c.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
        fatalShown = false;
    }

    std::atomic<int> progressCalls{0};
    bool fatalShown = false;
    std::string lastPicture;
    tfw::Descriptor lastDescriptor;

private:
    void note(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> calls_;
    int requests_ = 0;
};

// A timer that ticks only when the test fires it.
class ManualTimer : public bsvc::ServiceTimer {
public:
    struct Record {
        bool running = false;
        long startDelayMs = -1;
        long periodMs = -1;
        int starts = 0;
        int stops = 0;
        Tick tick;
    };

    explicit ManualTimer(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    void start(long startDelayMs, long periodMs, Tick tick) override
    {
        record_->running = true;
        record_->startDelayMs = startDelayMs;
        record_->periodMs = periodMs;
        record_->tick = std::move(tick);
        ++record_->starts;
    }
    void stop() override
    {
        record_->running = false;
        record_->tick = nullptr;
        ++record_->stops;
    }

private:
    std::shared_ptr<Record> record_;
};

// A clock the test sets, and the service's two timers in creation order (load delay, then
// battery).
struct ManualClock {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1000000000);
    // Added to the time after each reading.
    std::shared_ptr<std::atomic<std::int64_t>> advance = std::make_shared<std::atomic<std::int64_t>>(0);
    std::vector<std::shared_ptr<ManualTimer::Record>> timers;

    bsvc::ServiceClock clock()
    {
        bsvc::ServiceClock c;
        auto time = now;
        auto step = advance;
        c.nowMicroseconds = [time, step] { return time->fetch_add(step->load()); };
        c.makeTimer = [this] {
            timers.push_back(std::make_shared<ManualTimer::Record>());
            return std::make_unique<ManualTimer>(timers.back());
        };
        return c;
    }
    ManualTimer::Record& loadDelay() { return *timers.at(0); }
    ManualTimer::Record& battery() { return *timers.at(1); }
    // Ticks the timer as its thread would.
    static void fire(ManualTimer::Record& timer)
    {
        if (timer.running && timer.tick) timer.tick();
    }
};

}  // namespace service_test
