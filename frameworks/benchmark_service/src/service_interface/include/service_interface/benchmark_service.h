#pragma once

#include <cstdint>
#include <string>

#include "service_interface/config_index.h"

class GraphicsContext;

namespace bsvc {

class Cursor;

// The brightness for setCustomBrightness that forces none: the tests keep the display's own.
constexpr double kNoCustomBrightness = -1.0;

// The one interface through which the GUI uses the benchmark service. Every operation is
// called on the GUI thread; the ones that do work queue a task for the service's worker and
// return at once. The declaration order is the slot order of the interface.
class BenchmarkService {
public:
    // Deletes the service; the deleter of the shared pointer the GUI holds.
    virtual void release() = 0;
    virtual std::string getChartJsonString(std::int64_t resultRowId, std::int64_t detailRow) = 0;
    virtual void setConfig(ConfigIndex index, const char* value) = 0;
    // Runs the queued GUI steps (cursor rows, callbacks) on the calling thread.
    virtual void processEvents() = 0;
    virtual void start(int graphicsApiMask, int computeApiMask) = 0;
    virtual void stop() = 0;
    virtual void setGroupSelection(const char* group, bool selected) = 0;
    virtual void setTestSelection(const char* testId, bool selected) = 0;
    // Selects every test but the run-alone ones when some other test is unselected, else none.
    virtual void setTestSelection() = 0;
    virtual void selectConfiguration(int index) = 0;
    virtual void setCustomResolution(int width, int height) = 0;
    virtual void setCustomBrightness(double brightness) = 0;
    virtual void setEndlessTestRun(bool endless) = 0;
    virtual void runAllTests() = 0;
    virtual void runSelectedTests() = 0;
    // The context stays the caller's; the test only borrows it.
    virtual void loadTest(GraphicsContext* context, int width, int height) = 0;
    virtual void runTest() = 0;
    virtual void stopTests() = 0;
    virtual void skipTest() = 0;
    virtual void acceptSynchronization() = 0;
    virtual void clearResults() = 0;
    virtual void login(const char* user, const char* password) = 0;
    virtual void logout() = 0;
    virtual void signUp(const char* email, const char* userName, const char* password) = 0;
    virtual void setLogoutOnClose(bool logout) = 0;
    virtual void setHideDesktopDevices(bool hide) = 0;

    virtual ~BenchmarkService() = default;

    // The getters return an empty cursor at once; its rows arrive later through
    // processEvents. The caller gives the cursor up with Cursor::close.
    virtual Cursor* getTests() = 0;
    virtual Cursor* getConfigurations() = 0;
    virtual Cursor* getSessions() = 0;
    virtual Cursor* getBestResults() = 0;
    virtual Cursor* getResultForSession(std::int64_t sessionId) = 0;
    virtual Cursor* getResultDetails(std::int64_t resultRowId) = 0;
    virtual Cursor* getChart(std::int64_t resultRowId, std::int64_t detailRow) = 0;
    // A NUL-terminated JSON text allocated with new[]; the caller frees it with delete[].
    virtual char* getChartJson(std::int64_t resultRowId, std::int64_t detailRow) = 0;
    virtual Cursor* getCompareResults(const char* testId, const char* filter) = 0;
    virtual Cursor* getDuelResults(const char* first, const char* second, const char* third,
                                   const char* fourth) = 0;
    virtual Cursor* getSystemInfoItems() = 0;
    virtual Cursor* getSystemInfoAttributes(std::int64_t itemIndex) = 0;
    virtual Cursor* getLanguages() = 0;
    // The key itself when the service dictionary has no text for it.
    virtual const char* getLocalizedString(const char* key) = 0;
    // One configuration value as text; an empty text for an unknown index.
    virtual const char* getConfig(ConfigIndex index) = 0;
    // While a test loads, the share of its set-up done (0 to 1, as the test reports it); 0 at
    // other times.
    virtual float testProgress() = 0;

    std::string getConfigString(ConfigIndex index)
    {
        const char* value = getConfig(index);
        return value ? std::string(value) : std::string();
    }
};

}  // namespace bsvc
