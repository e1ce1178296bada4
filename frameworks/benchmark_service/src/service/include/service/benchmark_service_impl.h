#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/application_config.h"
#include "cursors/cursor_registry.h"
#include "cursors/language.h"
#include "executor/executor.h"
#include "service/service_timer.h"
#include "service_interface/benchmark_service.h"
#include "service_interface/benchmark_service_callback.h"
#include "sysinf/system_info_gateway.h"
#include "tasks/background_task_callback.h"

namespace tfw {
class RuntimeInfo;
}

namespace bsvc {

class BackgroundTasks;
class DataGateway;
class Dictionary;
class NetworkGateway;
class TestRunner;

// What a service is built from besides its callback and run-time information.
struct BenchmarkServiceParts {
    SystemInfoGateway::CollectionSequence collectSystemInfo;  // null: this machine's collectors
    SystemInfoGateway::ClDeviceQuery clDevices = sysinf::queryClDevices;
    ServiceClock clock = ServiceClock::system();
};

// The benchmark service: turns every GUI call that does work into a named task for one
// worker thread, and every report of the worker into a step of a callback queue that the GUI
// drains on its own thread (processEvents). Only those steps change the state and call the
// GUI.
class BenchmarkServiceImpl : public BenchmarkService, public BackgroundTaskCallback {
public:
    // 0 stopped or initialising, 2 asking to download, 3 synchronising, 4 ready, 5 account
    // request, 6 test loading, 7 test running.
    enum State { kStopped = 0, kAskSync = 2, kSynchronizing = 3, kReady = 4, kAccount = 5, kLoading = 6,
                 kRunning = 7 };

    using Parts = BenchmarkServiceParts;

    BenchmarkServiceImpl(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo, BenchmarkServiceParts parts = BenchmarkServiceParts());
    ~BenchmarkServiceImpl() override;
    BenchmarkServiceImpl(const BenchmarkServiceImpl&) = delete;
    BenchmarkServiceImpl& operator=(const BenchmarkServiceImpl&) = delete;

    // BenchmarkService.
    void release() override;
    std::string getChartJsonString(std::int64_t resultRowId, std::int64_t detailRow) override;
    void setConfig(ConfigIndex index, const char* value) override;
    void processEvents() override;
    void start(int graphicsApiMask, int computeApiMask) override;
    void stop() override;
    void setGroupSelection(const char* group, bool selected) override;
    void setTestSelection(const char* testId, bool selected) override;
    void setTestSelection() override;
    void selectConfiguration(int index) override;
    void setCustomResolution(int width, int height) override;
    void setCustomBrightness(double brightness) override;
    void setEndlessTestRun(bool endless) override;
    void runAllTests() override;
    void runSelectedTests() override;
    void loadTest(GraphicsContext* context, int width, int height) override;
    void runTest() override;
    void stopTests() override;
    void skipTest() override;
    void acceptSynchronization() override;
    void clearResults() override;
    void login(const char* user, const char* password) override;
    void logout() override;
    void signUp(const char* email, const char* userName, const char* password) override;
    void setLogoutOnClose(bool logout) override;
    void setHideDesktopDevices(bool hide) override;
    Cursor* getTests() override;
    Cursor* getConfigurations() override;
    Cursor* getSessions() override;
    Cursor* getBestResults() override;
    Cursor* getResultForSession(std::int64_t sessionId) override;
    Cursor* getResultDetails(std::int64_t resultRowId) override;
    Cursor* getChart(std::int64_t resultRowId, std::int64_t detailRow) override;
    char* getChartJson(std::int64_t resultRowId, std::int64_t detailRow) override;
    Cursor* getCompareResults(const char* testId, const char* filter) override;
    Cursor* getDuelResults(const char* first, const char* second, const char* third, const char* fourth) override;
    Cursor* getSystemInfoItems() override;
    Cursor* getSystemInfoAttributes(std::int64_t itemIndex) override;
    Cursor* getLanguages() override;
    const char* getLocalizedString(const char* key) override;
    const char* getConfig(ConfigIndex index) override;
    float testProgress() override;

    // BackgroundTaskCallback: each queues a step for the GUI thread.
    void postUpdate(std::function<void()> task) override;
    void error(const BenchmarkException& exception) override;
    void initialized(std::int64_t bytes) override;
    void synchronized() override;
    void statusMessage(const std::string& key) override;
    void progress(float fraction, std::int64_t totalBytes, std::int64_t doneBytes) override;
    void loggedIn(const std::string& userName) override;
    void loggedOut() override;
    void signedUp() override;
    void serverMessage(const std::string& text) override;
    void testsFinished() override;
    void finishSession() override;
    void testStarting(const TestItem& item, const tfw::Graphics& graphics,
                      const tfw::Descriptor& descriptor) override;
    void testLoaded() override;
    void dictionaryLoaded(std::shared_ptr<Dictionary> dictionary) override;

    // Runs the task on the worker. An exception out of it becomes an error notice: a
    // BenchmarkException as it is, anything else a fatal "InternalError".
    void dispatch(const std::string& name, std::function<void()> task);
    // Queues a step for the GUI thread and asks the GUI to drain the queue.
    void postCallback(std::function<void()> step);

    int state() const { return state_; }

private:
    void onLoadDelayTimer();
    // For stopTests and skipTest: stops the test in progress; false (and logged) outside one.
    bool cancelTest(const char* call);
    void restartBatteryTimer();
    template <typename T, typename Operation>
    Cursor* listCursor(const char* name, Operation operation);

    BenchmarkServiceCallback* callback_;
    Executor worker_;
    Executor callbackQueue_;
    bool workerStarted_ = false;
    bool stopped_ = false;  // by stop, until the next start: no timer restarts
    bool logoutOnClose_ = false;
    int state_ = kStopped;
    ServiceClock clock_;
    std::unique_ptr<ServiceTimer> loadDelayTimer_;
    std::unique_ptr<ServiceTimer> batteryTimer_;
    std::int64_t loadStart_ = 0;
    bool loadPending_ = false;  // from loadTest until its notice reaches the GUI, a stop or a skip
    ApplicationConfig config_;
    tfw::RuntimeInfo* runtimeInfo_;
    std::unique_ptr<DataGateway> dataGateway_;
    std::unique_ptr<NetworkGateway> networkGateway_;
    std::unique_ptr<SystemInfoGateway> systemInfoGateway_;
    std::unique_ptr<TestRunner> testRunner_;
    std::unique_ptr<BackgroundTasks> backgroundTasks_;
    std::shared_ptr<Dictionary> dictionary_;
    CursorRegistry<Language> languageCursors_;
};

}  // namespace bsvc
