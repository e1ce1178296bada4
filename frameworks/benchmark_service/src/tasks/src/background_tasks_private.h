#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "cursors/cursor_registry.h"
#include "service/dictionary.h"
#include "repository/test_repository.h"
#include "tasks/background_tasks.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace bsvc {

using DataLock = std::unique_lock<std::mutex>;

// Releases the database lock while a long call (a test, the network) works.
class DataUnlocked {
public:
    explicit DataUnlocked(DataLock& lock) : lock_(lock) { lock_.unlock(); }
    ~DataUnlocked() { lock_.lock(); }
    DataUnlocked(const DataUnlocked&) = delete;
    DataUnlocked& operator=(const DataUnlocked&) = delete;

private:
    DataLock& lock_;
};

struct BackgroundTasks::Private {
    Private(const ApplicationConfig* config, BackgroundTaskCallback* callback, DataGateway* data,
            NetworkGateway* network, tfw::RuntimeInfo* runtimeInfo, SystemInfoGateway* systemInfo,
            TestRunner* runner);

    const ApplicationConfig* config;
    BackgroundTaskCallback* callback;
    DataGateway* data;
    NetworkGateway* network;
    tfw::RuntimeInfo* runtimeInfo;
    SystemInfoGateway* systemInfo;
    TestRunner* runner;

    TestRepository repository;
    std::vector<SystemInfoItem> systemInfoItems;
    bool initialized = false;

    CursorRegistry<TestItem> tests;
    CursorRegistry<Configuration> configurations;
    CursorRegistry<Session> sessions;
    CursorRegistry<ResultItem> resultItems;
    CursorRegistry<CompareResult> compareResults;
    CursorRegistry<DuelItem> duelResults;
    CursorRegistry<SystemInfoItem> systemInfoItemCursors;
    CursorRegistry<SystemInfoAttribute> systemInfoAttributes;

    // The test run.
    std::deque<TestItem> runQueue;
    Session session;
    bool sessionOpen = false;  // from the stored session until it is finished
    tfw::Descriptor descriptor;
    std::atomic<int> stopFlag{0};
    int customWidth = 0;
    int customHeight = 0;
    double customBrightness = -1.0;
    bool endless = false;

    // Guards the results database: held by the worker's operations and getChartJson.
    std::mutex dataMutex;

    // Start-up and lists (background_tasks.cpp, lists.cpp).
    void resetRegistries();
    void refreshAll();
    std::shared_ptr<Dictionary> loadDictionary(bool createFolder);
    // Collects the system information on a thread of its own while this one opens the result
    // database (locked); unlocked while it waits for the collection. Rethrows either's error.
    void collectSystemInfoBesideDatabaseOpen(DataLock& lock);

    // The run sequence (run_sequence.cpp); the database lock is held by the caller.
    bool checkRequirements(const std::deque<TestItem>& queue);
    void prepareNextTest();
    void loadTest(DataLock& lock, GraphicsContext* context, int width, int height);
    void runTest(DataLock& lock);
    void finishTests();
    void storeResult(tfw::ResultGroup group);
    // Unloads the test (the lock released meanwhile), then stores its group with the first
    // result CANCELLED.
    void storeCancelled(DataLock& lock, tfw::ResultGroup group);
    // Ends the open session after a failure, so that the GUI leaves the run, then lets the
    // failure go on to the service.
    template <typename Step>
    void duringSession(Step step)
    {
        try {
            step();
        } catch (...) {
            if (sessionOpen) endSessionAfterFailure();
            throw;
        }
    }
    void endSessionAfterFailure();
};

}  // namespace bsvc
