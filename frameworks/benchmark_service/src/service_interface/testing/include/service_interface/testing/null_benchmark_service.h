/*
 * Implements every pure virtual operation of BenchmarkService with an empty body or a fixed
 * answer, so a derived test class can be instantiated after overriding only a few. It keeps no
 * state and queues nothing: a value given to setConfig is dropped, and getConfig still answers
 * with an empty text. The methods do not call each other, so overriding getChartJson, for example,
 * leaves getChartJsonString unchanged.
 */
#pragma once

#include <cstdint>
#include <string>

#include "service_interface/benchmark_service.h"

namespace bsvc {

// A service that does nothing and answers empty: tests derive from it and override only
// what they look at.
class NullBenchmarkService : public BenchmarkService {
public:
    // Deletes nothing, so the object remains its creator's and may live on the stack.
    void release() override {}
    std::string getChartJsonString(std::int64_t, std::int64_t) override { return {}; }
    void setConfig(ConfigIndex, const char*) override {}
    void processEvents() override {}
    void start(int, int) override {}
    void stop() override {}
    void setGroupSelection(const char*, bool) override {}
    void setTestSelection(const char*, bool) override {}
    void setTestSelection() override {}
    void selectConfiguration(int) override {}
    void setCustomResolution(int, int) override {}
    void setCustomBrightness(double) override {}
    void setEndlessTestRun(bool) override {}
    void runAllTests() override {}
    void runSelectedTests() override {}
    void loadTest(GraphicsContext*, int, int) override {}
    void runTest() override {}
    void stopTests() override {}
    void skipTest() override {}
    void acceptSynchronization() override {}
    void clearResults() override {}
    void login(const char*, const char*) override {}
    void logout() override {}
    void signUp(const char*, const char*, const char*) override {}
    void setLogoutOnClose(bool) override {}
    void setHideDesktopDevices(bool) override {}
    // The cursor getters give null rather than an empty cursor, so code that reads or closes the
    // result needs an override.
    Cursor* getTests() override { return nullptr; }
    Cursor* getConfigurations() override { return nullptr; }
    Cursor* getSessions() override { return nullptr; }
    Cursor* getBestResults() override { return nullptr; }
    Cursor* getResultForSession(std::int64_t) override { return nullptr; }
    Cursor* getResultDetails(std::int64_t) override { return nullptr; }
    Cursor* getChart(std::int64_t, std::int64_t) override { return nullptr; }
    char* getChartJson(std::int64_t, std::int64_t) override { return nullptr; }
    Cursor* getCompareResults(const char*, const char*) override { return nullptr; }
    Cursor* getDuelResults(const char*, const char*, const char*, const char*) override { return nullptr; }
    Cursor* getSystemInfoItems() override { return nullptr; }
    Cursor* getSystemInfoAttributes(std::int64_t) override { return nullptr; }
    Cursor* getLanguages() override { return nullptr; }
    // Returns the caller's own pointer, valid only as long as the key is.
    const char* getLocalizedString(const char* key) override { return key; }
    const char* getConfig(ConfigIndex) override { return ""; }
    float testProgress() override { return 0.0f; }
};

}  // namespace bsvc
