/*
 * Checks the lists of the results pages on a database that starts empty. Sessions and result
 * groups are stored through the gateway and read back through the repository, which joins them
 * with the loaded test list. The tests cover the order of sessions and items, the matching of
 * stored groups to items, and the handling of unknown ids.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/data_gateway.h"
#include "exceptions/benchmark_exception.h"
#include "repository/test_repository.h"
#include "repository/testing/repository_support.h"

using namespace bsvc;

namespace {

using repo_test::Entry;

Session session(std::int64_t id, const std::string& name)
{
    Session s;
    s.id = id;
    s.configurationName = name;
    s.isFinished = true;
    return s;
}

std::vector<std::string> titles(const std::vector<ResultItem>& items)
{
    std::vector<std::string> out;
    for (const ResultItem& item : items) out.push_back(item.title());
    return out;
}

class ResultLists : public ::testing::Test {
protected:
    // Dermis gives one item, and flow gives four from two variants and two results, so the full
    // list has five.
    void SetUp() override
    {
        gateway.open(folder.path());
        Entry twoResults{"cl_flow", "g", 0, {}, {"", "_off"}};
        twoResults.resultPostfixes = {"", "_fast"};
        repository.loadTestList(repo_test::testList({Entry{"cl_dermis"}, twoResults}), 512, 512);
    }

    repo_test::TempFolder folder;
    DataGateway gateway;
    TestRepository repository{&gateway, repo_test::configValues()};
};

TEST_F(ResultLists, sessionsStartWithTheBestResults)
{
    std::vector<Session> list = repository.sessions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, -1);
    EXPECT_TRUE(list[0].isFinished);
    EXPECT_EQ(list[0].title(), "BestResults");

    // Stored in ascending order but listed with the higher id first, so session 1000 ends up at
    // index 2, behind the best results and session 3000.
    gateway.storeSession(session(1000, "old"));
    gateway.storeSession(session(3000, "new"));
    list = repository.sessions();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].configurationName, "new");
    EXPECT_EQ(list[2].configurationName, "old");
    EXPECT_EQ(repository.sessionIndex(1000), 2);
    EXPECT_EQ(repository.sessionIndex(-1), 0);
    // Here -1 means "not found", while the line above passes -1 as an id and gets index 0.
    EXPECT_EQ(repository.sessionIndex(5), -1);
}

// Result indices outer, variants inner.
TEST_F(ResultLists, anEmptyDatabaseListsEveryResultWithoutScore)
{
    const std::vector<ResultItem> best = repository.bestResults();
    EXPECT_EQ(titles(best), (std::vector<std::string>{"cl_dermis", "cl_flow", "cl_flow_off", "cl_flow_fast",
                                                      "cl_flow_off_fast"}));
    for (const ResultItem& item : best) {
        EXPECT_EQ(item.status(), ResultItem::NoResult) << item.title();
        EXPECT_EQ(item.major(), "Results_NA");
        EXPECT_EQ(item.imagesFolder, repo_test::kImagePath);
    }
    // A session's list drops items without a stored group, so it is empty here, while id -1 gives
    // the full best results list.
    EXPECT_TRUE(repository.resultsForSession(1000).empty());
    EXPECT_EQ(repository.resultsForSession(-1).size(), best.size());
}

// For the key "cl_flow_off" the first pass finds nothing, as the groups' first result ids are
// "cl_flow_off_main" and "cl_dermis". The second pass matches the test id. The plain flow variant
// has no group and is missing from the list.
TEST_F(ResultLists, groupsAreMatchedByResultIdThenByTestId)
{
    gateway.storeSession(session(1000, "device"));
    // its first result id differs from the test id; its test id matches
    gateway.storeResult(session(1000, "device"),
                        repo_test::resultGroup("cl_flow_off", {{"cl_flow_off_main", 4.0}, {"cl_flow_off_fast", 8.0}}));
    gateway.storeResult(session(1000, "device"), repo_test::resultGroup("cl_dermis", {{"cl_dermis", 12.5}}));

    const std::vector<ResultItem> items = repository.resultsForSession(1000);
    ASSERT_EQ(titles(items), (std::vector<std::string>{"cl_dermis", "cl_flow_off", "cl_flow_off_fast"}));
    EXPECT_EQ(items[0].primaryScore(), 12.5);
    // every result of a test shows the same group, each through its own index
    EXPECT_EQ(items[1].primaryScore(), 4.0);
    EXPECT_EQ(items[2].primaryScore(), 8.0);
    EXPECT_EQ(items[2].status(), ResultItem::Passed);
}

TEST_F(ResultLists, bestResultOfAnUnknownIdIsARecoverableErrorItsCompareListEmpty)
{
    // "cl_flow_fast_off" has the right postfixes in the wrong order: a title carries the variant
    // before the result.
    for (const char* id : {"cl_nothing", "cl_flow_fast_off", ""}) {
        try {
            repository.bestResult(id);
            // Records the failure without leaving the test, so the remaining ids are still tried.
            ADD_FAILURE() << "found " << id;
        } catch (const BenchmarkException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Best result \"") + id + "\" not found.");
            EXPECT_FALSE(e.isFatal());
        }
        // the compare list of such a title is empty, never an error
        EXPECT_TRUE(repository.compareResults(id, "", false).empty()) << id;
    }
    EXPECT_EQ(repository.bestResult("cl_flow_off_fast").resultIndex, 1);
    EXPECT_EQ(repository.bestResult("cl_flow_off_fast").variantIndex, 1);
}

}  // namespace
