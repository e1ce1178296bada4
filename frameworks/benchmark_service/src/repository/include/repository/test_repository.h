#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cursors/compare_result.h"
#include "cursors/configuration.h"
#include "cursors/duel_item.h"
#include "cursors/result_item.h"
#include "cursors/session.h"
#include "cursors/test_info.h"
#include "cursors/test_item.h"
#include "service_interface/config_index.h"

namespace bsvc {

class DataGateway;

// The tests that exist, which of them the user selected, the device configurations with the
// selected one, each test's availability on it, and the result lists built from the results
// and compare databases. Worker thread only.
//
// An id or index that no test, result or configuration has is a BenchmarkException
// ("BenchmarkError"): the GUI can pass such values, and the service survives them.
class TestRepository {
public:
    // The service's configuration value at an index (the repository reads SyncPath and
    // TestImagePath).
    using ConfigValue = std::function<std::string(ConfigIndex index)>;

    // The gateway is not owned and must be open before selections or results are used.
    TestRepository(DataGateway* dataGateway, ConfigValue config);

    // Test list and selection.

    // Reads the test-list JSON; keeps the entries the masks admit (512 in a mask: no filter)
    // and rebuilds the items. On any error the lists stay as they were.
    void loadTestList(const std::string& text, int graphicsApiMask, int computeApiMask);
    TestItem& findTest(const std::string& testId);
    // Selecting any test clears every run-alone test; selecting a run-alone test clears
    // every other. Stored in one savepoint; on an error memory and database keep their state.
    void setTestSelection(const std::string& testId, bool selected);
    // All regular tests when some are off, else none.
    void setTestSelection();
    void setGroupSelection(const std::string& group, bool selected);
    // Available regular tests, by run order.
    std::vector<TestItem> allTests() const;
    // Available selected tests, by run order.
    std::vector<TestItem> selectedTests() const;
    std::vector<TestItem> tests() const { return items_; }
    const std::vector<TestInfo>& testInfos() const { return testInfos_; }

    // Configurations and availability.

    // Appends the configuration unless the test list has no use for its APIs; selects the
    // first enabled one.
    void addConfiguration(const Configuration& configuration);
    void clearConfigurations();
    std::vector<Configuration> configurations() const { return configurations_; }
    // -1 (or any negative index) selects none; an index past the list changes nothing.
    void selectConfiguration(int index);
    // Selects every configuration of that name in turn: the last one stays selected.
    void selectConfigurationByName(const std::string& name);
    Configuration currentConfiguration() const;
    Configuration configurationByName(const std::string& name) const;
    int selectedIndex() const { return selectedIndex_; }
    // Adds or removes the item's "ApiNotSupported" and "Missing_<feature>" statuses.
    static void updateAvailability(TestItem& item, const Configuration& configuration);
    // A reason the server gives why a test must not run; it stays whatever is selected.
    void addRestriction(const std::string& testId, const std::string& reason);
    void removeRestriction(const std::string& testId, const std::string& reason);

    // Result lists.

    // The stored sessions, newest first, after the best-results session (id -1).
    std::vector<Session> sessions();
    int sessionIndex(std::int64_t sessionId);
    // One item per test, result and variant, with its best stored result when there is one.
    std::vector<ResultItem> bestResults();
    // Session -1: bestResults; else the items that have a stored result of the session.
    std::vector<ResultItem> resultsForSession(std::int64_t sessionId);
    // Throws a BenchmarkException (not fatal) when no item has that title.
    ResultItem bestResult(const std::string& resultId);
    // The compare database's rows for the best result of that title, best first; none when no
    // item has that title (a stale or empty title from the GUI).
    std::vector<CompareResult> compareResults(const std::string& resultId, const std::string& deviceFilter,
                                              bool hideDesktop);
    // deviceA/B "own" stands for this device's best results.
    std::vector<DuelItem> duelResults(const std::string& apiA, const std::string& deviceA, const std::string& apiB,
                                      const std::string& deviceB);

private:
    void rebuildItems();
    std::optional<ResultItem> findBestResult(const std::string& resultId);
    std::vector<ResultItem> resultItems(const std::vector<tfw::ResultGroup>& groups, bool includeAll) const;
    // Stores the selection of every item in one savepoint. On an error the checked flags go
    // back to what they were and the exception is passed on.
    void storeSelectionChange(const std::function<void()>& change);
    void store(TestItem& item, bool selected);

    DataGateway* dataGateway_;
    ConfigValue config_;
    std::vector<TestInfo> testInfos_;
    std::vector<TestItem> items_;
    std::vector<Configuration> configurations_;
    int selectedIndex_ = -1;
};

}  // namespace bsvc
