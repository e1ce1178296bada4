#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cursors/chart_cursor.h"
#include "cursors/compare_result.h"
#include "cursors/configuration.h"
#include "cursors/duel_item.h"
#include "cursors/list_cursor.h"
#include "cursors/result_item.h"
#include "cursors/session.h"
#include "cursors/system_info_item.h"
#include "cursors/test_item.h"

class GraphicsContext;
class SystemInfoGateway;
namespace tfw {
class RuntimeInfo;
}

namespace bsvc {

struct ApplicationConfig;
class BackgroundTaskCallback;
class DataGateway;
class NetworkGateway;
class ResultCursor;
class TestRepository;
class TestRunner;

// The worker side of the benchmark service: start-up, synchronisation, account calls, the
// test run sequence, and the rows of every list. Every operation runs on the worker thread,
// except cancel, loadProgress and getChartJson, which the GUI thread calls. The collaborators are not owned
// and must outlive the object.
//
// The results database connection is not shared between threads: every database access of
// the worker and getChartJson hold one lock, released while a test, the network or the
// system-information collection works.
class BackgroundTasks {
public:
    template <typename T>
    using CursorPtr = std::shared_ptr<ListCursor<T>>;

    BackgroundTasks(const ApplicationConfig* config, BackgroundTaskCallback* callback, DataGateway* data,
                    NetworkGateway* network, tfw::RuntimeInfo* runtimeInfo, SystemInfoGateway* systemInfo,
                    TestRunner* runner);
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // Start-up, synchronisation, stop, account and battery.
    void initialize(int graphicsApiMask, int computeApiMask);
    void synchronize();
    void stop();
    void login(const std::string& user, const std::string& password);
    void logout();
    void signUp(const std::string& email, const std::string& user, const std::string& password);
    void updateBatteryStatus();

    // The test run sequence.
    void runTests(bool all);
    void prepareNextTest();
    void loadTest(GraphicsContext* context, int width, int height);
    void runTest();
    void finishTests();
    // GUI thread: asks the test in progress to stop; the queued next step follows.
    void cancel();
    // GUI thread: the share of the loading test's set-up done (0 to 1; 0 without a test).
    float loadProgress() const;
    void setCustomResolution(int width, int height);
    void setCustomBrightness(double brightness);
    void setEndlessTestRun(bool endless);

    // Lists: each getter gives the cursor its rows and keeps it up to date.
    void getTests(const CursorPtr<TestItem>& cursor);
    void getConfigurations(const CursorPtr<Configuration>& cursor);
    void getSessions(const CursorPtr<Session>& cursor);
    void getBestResults(const CursorPtr<ResultItem>& cursor);
    void getResultForSession(const CursorPtr<ResultItem>& cursor, std::int64_t sessionId);
    void getCompareResults(const CursorPtr<CompareResult>& cursor, const std::string& resultId,
                           const std::string& filter);
    void getDuelResults(const CursorPtr<DuelItem>& cursor, const std::string& apiA, const std::string& deviceA,
                        const std::string& apiB, const std::string& deviceB);
    void getSystemInfoItems(const CursorPtr<SystemInfoItem>& cursor);
    // BenchmarkException "BenchmarkError" for an index past the items.
    void getSystemInfoAttributes(const CursorPtr<SystemInfoAttribute>& cursor, std::int64_t index);
    void getResultDetails(const std::shared_ptr<ResultCursor>& cursor, std::int64_t rowId);
    void getChart(const std::shared_ptr<ChartCursor>& cursor, std::int64_t rowId, std::int64_t detailRow);
    // GUI thread. The JSON text of the chart shown at the detail row (clamped to the charts),
    // allocated with new[]; an empty text when the group has no chart or cannot be read.
    char* getChartJson(std::int64_t rowId, std::int64_t detailRow);

    // Selections and settings.
    void setGroupSelection(const std::string& group, bool selected);
    void setTestSelection(const std::string& testId, bool selected);
    void setTestSelection();
    void selectConfiguration(int index);
    void clearResults();
    void setHideDesktopDevices(bool hide);

    // Worker thread; for the service's tests and diagnostics.
    const TestRepository& repository() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

}  // namespace bsvc
