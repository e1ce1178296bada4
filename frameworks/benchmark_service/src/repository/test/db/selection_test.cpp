/*
 * Checks that the checked flags in memory and the stored selection rows change together. The
 * fixture loads five tests in two groups, each group with one run-alone test, and makes selections
 * through the repository. A gateway that can be told to fail after some stores sits below it, so
 * that rollback can be tested at different depths of an operation. After most steps both sides are
 * read and compared.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/data_gateway.h"
#include "database/database_exception.h"
#include "exceptions/benchmark_exception.h"
#include "repository/test_repository.h"
#include "repository/testing/repository_support.h"

using namespace bsvc;

namespace {

using repo_test::Entry;

// Fails the store after a number of good ones.
class FailingGateway : public DataGateway {
public:
    void storeTestSelection(const std::string& testId, bool selected) override
    {
        // Counting starts only once failAfter is set, as the left test cuts the increment short.
        // With 0 the first store fails, with 3 the fourth. The throw comes before the base call,
        // so the failing row is not written.
        if (failAfter >= 0 && stores++ >= failAfter) throw DatabaseException("disk I/O error", 10);
        DataGateway::storeTestSelection(testId, selected);
    }
    int failAfter = -1;
    int stores = 0;
};

class Selection : public ::testing::Test {
protected:
    // Loading leaves A, B and C checked and the two run-alone tests unchecked; the tests below
    // start from that.
    void SetUp() override
    {
        gateway.open(folder.path());
        // group g: A, R (runs alone), B; group h: C, S (runs alone)
        repository.loadTestList(repo_test::testList({Entry{"cl_a", "g"}, Entry{"cl_r", "g", 0, {"runalone"}},
                                                     Entry{"cl_b", "g"}, Entry{"cl_c", "h"},
                                                     Entry{"cl_s", "h", 0, {"runalone"}}}),
                                512, 512);
    }

    std::vector<std::string> checked() const { return repo_test::checkedIds(repository.tests()); }
    // Test id -> stored selection.
    std::map<std::string, bool> stored()
    {
        std::map<std::string, bool> out;
        for (const TestSelection& s : gateway.getTestSelections()) out[s.testId] = s.selected;
        return out;
    }
    // The stored rows agree with the items' checked flags (ids without a row count as unstored).
    void expectStoredMatchesMemory()
    {
        // Goes through the stored rows, so an item that was never stored is not compared.
        for (const auto& [id, selected] : stored()) EXPECT_EQ(repository.findTest(id).checked, selected) << id;
    }

    repo_test::TempFolder folder;
    FailingGateway gateway;
    // Takes the address of the gateway, so it is declared after it and destroyed before it.
    TestRepository repository{&gateway, repo_test::configValues()};
};

TEST_F(Selection, aRunAloneTestIsSelectedOnlyByItself)
{
    // the start-up order: stored rows applied one after another
    repository.setTestSelection("cl_a", false);
    repository.setTestSelection("cl_r", true);
    EXPECT_EQ(checked(), std::vector<std::string>{"cl_r"});
    // All five have a row although two were named: selecting R first stores false for each item
    // and then true for R.
    const std::map<std::string, bool> expected{
        {"cl_a", false}, {"cl_b", false}, {"cl_c", false}, {"cl_r", true}, {"cl_s", false}};
    EXPECT_EQ(stored(), expected);

    // checking a regular test clears it again
    repository.setTestSelection("cl_c", true);
    EXPECT_EQ(checked(), std::vector<std::string>{"cl_c"});
    expectStoredMatchesMemory();
}

TEST_F(Selection, uncheckingARunAloneTestKeepsTheRegularOnes)
{
    repository.setTestSelection("cl_b", false);
    // S was already off. Unchecking it must not clear A and C, as checking it would.
    repository.setTestSelection("cl_s", false);
    EXPECT_EQ(checked(), (std::vector<std::string>{"cl_a", "cl_c"}));
    expectStoredMatchesMemory();
}

TEST_F(Selection, groupWithARunAloneTest)
{
    repository.setGroupSelection("g", true);
    // A was cleared by R; B, listed after R, is selected with it
    EXPECT_EQ(checked(), (std::vector<std::string>{"cl_r", "cl_b"}));
    expectStoredMatchesMemory();
    // C went off when R was selected, so switching g off leaves nothing checked at all.
    repository.setGroupSelection("g", false);
    EXPECT_TRUE(checked().empty());
    repository.setGroupSelection("h", false);
    // An unknown group is accepted without an exception, unlike an unknown test id.
    repository.setGroupSelection("nothing", true);
    EXPECT_TRUE(checked().empty());
}

TEST_F(Selection, selectAllTogglesTheRegularTests)
{
    ASSERT_EQ(checked(), (std::vector<std::string>{"cl_a", "cl_b", "cl_c"}));
    // No regular test is off at this point, so the call switches all of them off, and the next one
    // switches them on again.
    repository.setTestSelection();
    EXPECT_TRUE(checked().empty());
    repository.setTestSelection();
    EXPECT_EQ(checked(), (std::vector<std::string>{"cl_a", "cl_b", "cl_c"}));
    repository.setTestSelection("cl_r", true);
    repository.setTestSelection();  // some regular test off: all regular on, run-alone off
    EXPECT_EQ(checked(), (std::vector<std::string>{"cl_a", "cl_b", "cl_c"}));
    expectStoredMatchesMemory();
}

TEST_F(Selection, anUnknownIdChangesNeitherMemoryNorDatabase)
{
    // Puts R on first, so that there is something to lose: the failing call stores false for R and
    // S before it looks up the id and throws.
    repository.setTestSelection("cl_r", true);
    const std::map<std::string, bool> before = stored();
    try {
        repository.setTestSelection("cl_gone", true);
        FAIL() << "selected";
    } catch (const BenchmarkException& e) {
        EXPECT_STREQ(e.what(), "Test \"cl_gone\" not found.");
    }
    EXPECT_EQ(checked(), std::vector<std::string>{"cl_r"});
    EXPECT_EQ(stored(), before);
}

// A store that fails part-way leaves both sides as they were, for every operation.
TEST_F(Selection, aFailedStoreChangesNeitherMemoryNorDatabase)
{
    struct Case {
        const char* what;
        std::function<void(TestRepository&)> change;
    };
    // Each of these makes at least five stores, so a failure after 0, 1 or 3 good ones hits all of
    // them part-way. In the group case the fourth store lies inside the nested setTestSelection()
    // for R, so both levels have to roll back.
    const std::vector<Case> cases = {
        {"test", [](TestRepository& r) { r.setTestSelection("cl_s", true); }},
        {"all", [](TestRepository& r) { r.setTestSelection(); }},
        {"group", [](TestRepository& r) { r.setGroupSelection("g", true); }},
    };
    // Gives the database some rows and the flags a state other than the default, so that a reset
    // to defaults would not pass for a rollback.
    repository.setTestSelection("cl_b", false);
    const std::vector<std::string> checkedBefore = checked();
    const std::map<std::string, bool> storedBefore = stored();
    for (const Case& c : cases) {
        for (int failAfter : {0, 1, 3}) {
            // The counter keeps running over the cases, so it has to start from zero for each one.
            gateway.stores = 0;
            gateway.failAfter = failAfter;
            EXPECT_THROW(c.change(repository), DatabaseException) << c.what << " " << failAfter;
            gateway.failAfter = -1;
            EXPECT_EQ(checked(), checkedBefore) << c.what << " " << failAfter;
            EXPECT_EQ(stored(), storedBefore) << c.what << " " << failAfter;
        }
    }
}

}  // namespace
