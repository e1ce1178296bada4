/*
 * Checks the comparison with other devices and the duel against a fixture database. The fixture
 * opens a results database in a temporary folder, attaches the compare file and loads four tests;
 * own scores are stored through the gateway and then read back through the repository's lists. The
 * expected counts, device names and scores belong to the content of the compare file, so a change
 * there has to be followed here. Two tests at the end use a gateway alone to pin down how
 * attaching fails.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/community_data_gateway.h"
#include "database/database_exception.h"
#include "repository/test_repository.h"
#include "repository/testing/repository_support.h"

using namespace bsvc;

namespace {

using repo_test::Entry;

const char* const kFixture = COMPARE_DATABASE_FIXTURE;
const std::string kPictures = repo_test::kSyncPath + "/image/device";

std::vector<std::string> titles(const std::vector<CompareResult>& rows)
{
    std::vector<std::string> out;
    for (const CompareResult& row : rows) out.push_back(row.title);
    return out;
}

// Finds the first row with the title, or null. A device can have a row for each API; in a list
// sorted by score the hit is then its better one.
const CompareResult* row(const std::vector<CompareResult>& rows, const std::string& title)
{
    auto it = std::find_if(rows.begin(), rows.end(), [&](const CompareResult& r) { return r.title == title; });
    return it == rows.end() ? nullptr : &*it;
}

// The id is fixed, so repeated storeOwn() calls put their results into the same session.
Session session()
{
    Session s;
    s.id = 5000;
    s.configurationName = "own device";
    return s;
}

// The service's gateway: an encrypted results database with the plain compare file attached.
class Compare : public ::testing::Test {
protected:
    // The results database must be open before the compare file is attached to it. The list gives
    // six result items: one for dermis, two variants of swell, two results of flow and one for
    // lumen.
    void SetUp() override
    {
        gateway.open(folder.path());
        gateway.attachCompareDatabase(kFixture);
        Entry swell{"cl_swell", "game_effects", 0, {}, {"", "_off"}};
        Entry flow{"cl_flow"};
        flow.resultPostfixes = {"", "_fast"};
        repository.loadTestList(repo_test::testList({Entry{"cl_dermis_1cam"}, swell, flow, Entry{"cl_lumen"}}), 512,
                                512);
    }

    // Stores a group with a single result whose id equals the test id, so it is matched by result
    // id.
    void storeOwn(const std::string& testId, double score, tfw::Result::Status status = tfw::Result::OK)
    {
        gateway.storeSession(session());
        gateway.storeResult(session(), repo_test::resultGroup(testId, {{testId, score}}, status));
    }

    // Members are destroyed in reverse order: the repository before the gateway whose address it
    // holds, and the gateway before the folder with its database.
    repo_test::TempFolder folder;
    CommunityDataGateway gateway;
    TestRepository repository{&gateway, repo_test::configValues()};
};

TEST_F(Compare, everyDeviceBestFirstWithTheBestScoreAsMaximum)
{
    storeOwn("cl_dermis_1cam", 300.0);
    const std::vector<CompareResult> rows = repository.compareResults("cl_dermis_1cam", "", false);
    // the test base, variant and sub type select the rows, whatever their API
    ASSERT_EQ(rows.size(), 67u);  // more than two pages of 25
    EXPECT_EQ(rows.front().title, "Halcyon Tower X");
    EXPECT_EQ(rows.back().title, "Meridian Unit 07");
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const CompareResult& a, const CompareResult& b) {
        return a.primaryScore > b.primaryScore;
    }));
    for (const CompareResult& r : rows) {
        // The own 300 is below the best score of the file, so it does not move the maximum.
        EXPECT_EQ(r.maxScore, 980.0) << r.title;
        EXPECT_EQ(r.primaryUnit, "Frames/s");
        EXPECT_EQ(r.secondaryUnit, "Fps");
        EXPECT_EQ(r.testId(), r.api + "_dermis_1cam");
    }
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const CompareResult& r) { return r.api == "cu"; }), 1);
    // This device has two rows; the first one found is the one with the higher score, 410.5, ahead
    // of its 390 for the other API.
    const CompareResult* nimbus = row(rows, "Nimbus Rapid 7");
    ASSERT_NE(nimbus, nullptr);
    EXPECT_EQ(nimbus->id, 101);
    EXPECT_EQ(nimbus->primaryScore, 410.5);
    EXPECT_EQ(nimbus->secondaryScore, 41.0);
    EXPECT_EQ(nimbus->icon, kPictures + "/nimbus_rapid_7.png");
    EXPECT_EQ(row(rows, "Quill Slate")->icon, kPictures + "/quill_slate.png");  // a bare file name
    EXPECT_EQ(row(rows, "Lantern Mini")->icon, "");                              // no picture
}

TEST_F(Compare, theDeviceFilterIsABoundLikePattern)
{
    struct Case {
        const char* filter;
        std::vector<std::string> titles;  // empty: see count
        std::size_t count;
    };
    const std::vector<Case> cases = {
        // any part, any case; one device has a row of each API
        {"nimbus", {"Nimbus Forge 9", "Nimbus Rapid 7", "Nimbus Rapid 7"}, 3},
        {"N_mbus", {"Nimbus Forge 9", "Nimbus Rapid 7", "Nimbus Rapid 7"}, 3},  // "_" is a wildcard
        {"Unit 6", {}, 7},                                                      // Meridian Unit 60 .. 66
        {"%", {}, 67},
        {"' OR '1'='1", {}, 0},  // text, never SQL
        {"x') OR 1=1 --", {}, 0},
    };
    // An empty title list means that just the count is checked. For a filter without hits the loop
    // over the rows does not run, so there the count is the whole test.
    for (const Case& c : cases) {
        const std::vector<CompareResult> rows = repository.compareResults("cl_dermis_1cam", c.filter, false);
        EXPECT_EQ(rows.size(), c.count) << c.filter;
        if (!c.titles.empty()) {
            EXPECT_EQ(titles(rows), c.titles) << c.filter;
        }
        // the maximum ignores the filter
        for (const CompareResult& r : rows) EXPECT_EQ(r.maxScore, 980.0) << c.filter;
    }
}

// A comparison with NULL is not true: devices without a form factor go with the desktops.
TEST_F(Compare, hiddenDesktopsTakeNullFormFactorsWithThem)
{
    // Of the 67 rows 23 remain: 3 of the named laptops and 20 fillers.
    const std::vector<CompareResult> rows = repository.compareResults("cl_dermis_1cam", "", true);
    EXPECT_EQ(rows.size(), 23u);  // 2 named laptops (one with two rows), 20 filler laptops
    EXPECT_EQ(titles(rows).front(), "Orrery Pad");
    for (const char* gone : {"Halcyon Tower X", "Nimbus Forge 9", "Quill Slate", "Lantern Mini", "Meridian Unit 08",
                             "Meridian Unit 09"})
        EXPECT_EQ(row(rows, gone), nullptr) << gone;
    // Hiding desktops lowers the maximum from 980 to 515, because it is taken over the form
    // factors still shown. The device filter has no such effect.
    for (const CompareResult& r : rows) EXPECT_EQ(r.maxScore, 515.0) << r.title;
    // Both restrictions apply together: of the three rows that match the text, the desktop's is
    // gone.
    EXPECT_EQ(titles(repository.compareResults("cl_dermis_1cam", "nimbus", true)),
              (std::vector<std::string>{"Nimbus Rapid 7", "Nimbus Rapid 7"}));
}

// 1200 lies above the maximum of both lists, 980 with desktops and 515 without, so the own score
// replaces it in either case.
TEST_F(Compare, theMaximumIsRaisedToTheOwnScore)
{
    storeOwn("cl_dermis_1cam", 1200.0);
    for (bool hide : {false, true})
        for (const CompareResult& r : repository.compareResults("cl_dermis_1cam", "", hide))
            EXPECT_EQ(r.maxScore, 1200.0) << r.title;
}

// "_off" is a variant of swell and "_fast" a second result of flow. Each must find its own rows
// and not those of the plain test.
TEST_F(Compare, variantAndSubTypeSelectTheirRows)
{
    struct Case {
        const char* resultId;
        std::vector<std::string> titles;
        std::vector<double> scores;
    };
    const std::vector<Case> cases = {
        {"cl_swell", {"Halcyon Tower X", "Nimbus Rapid 7"}, {88.0, 44.0}},
        {"cl_swell_off", {"Nimbus Rapid 7"}, {33.0}},
        {"cl_flow", {"Nimbus Rapid 7"}, {5.25}},
        {"cl_flow_fast", {"Nimbus Rapid 7"}, {7.5}},
        {"cl_lumen", {}, {}},  // nothing to compare with
    };
    for (const Case& c : cases) {
        const std::vector<CompareResult> rows = repository.compareResults(c.resultId, "", false);
        EXPECT_EQ(titles(rows), c.titles) << c.resultId;
        std::vector<double> scores;
        for (const CompareResult& r : rows) scores.push_back(r.primaryScore);
        // Exact comparison of doubles works here because scores such as 5.25 and 7.5 have exact
        // binary forms.
        EXPECT_EQ(scores, c.scores) << c.resultId;
    }
    const std::vector<CompareResult> off = repository.compareResults("cl_swell_off", "", false);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].variant, "off");
    EXPECT_EQ(off[0].testId(), "cl_swell_off");
    // The maximum is that of the same variant, 33, and not the 88 of plain swell.
    EXPECT_EQ(off[0].maxScore, 33.0);
}

// Side A reads the stored own results, side B the compare file. The swell result is stored with a
// score of 50 but as failed, so it must show as -1.
TEST_F(Compare, duelOfTheOwnDeviceAndAnother)
{
    storeOwn("cl_dermis_1cam", 300.0);
    storeOwn("cl_swell", 50.0, tfw::Result::FAILED);
    const std::vector<DuelItem> duel = repository.duelResults("cl", "own", "cl", "Nimbus Rapid 7");
    struct Expected {
        const char* title;
        double a;
        double b;
    };
    // The order is that of the best results list. Items without an own result, and lumen, which
    // has no row in the file, stay in the list with -1.
    const std::vector<Expected> expected = {
        {"cl_dermis_1cam", 300.0, 410.5}, {"cl_swell", -1.0, 44.0},  // a failed own result has no score
        {"cl_swell_off", -1.0, 33.0},     {"cl_flow", -1.0, 5.25},
        {"cl_flow_fast", -1.0, 7.5},      {"cl_lumen", -1.0, -1.0},
    };
    // Has to stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(duel.size(), expected.size());
    for (std::size_t i = 0; i < duel.size(); ++i) {
        EXPECT_EQ(duel[i].title, expected[i].title);
        EXPECT_EQ(duel[i].scoreA, expected[i].a) << expected[i].title;
        EXPECT_EQ(duel[i].scoreB, expected[i].b) << expected[i].title;
    }
    EXPECT_EQ(duel[0].unit, "Frames/s");
}

// Side A is asked for "cu" and still lands on the item titled "cl_dermis_1cam": rows are matched
// by a key that holds across APIs. Without each side's own API, A would show 410.5 instead of 390.
TEST_F(Compare, duelSidesTakeTheirOwnApi)
{
    const std::vector<DuelItem> duel = repository.duelResults("cu", "Nimbus Rapid 7", "cl", "Lantern Mini");
    ASSERT_FALSE(duel.empty());
    EXPECT_EQ(duel[0].title, "cl_dermis_1cam");
    EXPECT_EQ(duel[0].scoreA, 390.0);
    EXPECT_EQ(duel[0].scoreB, 120.0);
    EXPECT_EQ(duel[1].scoreB, -1.0);  // no swell row for that device
}

// Asks the gateway directly, so the repository's raising of the maximum plays no part. The five
// rows are one for dermis, two for swell and two for flow; the device's "cu" row is left out.
TEST_F(Compare, duelRowsCarryTheirOwnScoreAsMaximum)
{
    const std::vector<CompareResult> rows = gateway.getDuelResults("cl", "Nimbus Rapid 7");
    EXPECT_EQ(rows.size(), 5u);
    for (const CompareResult& r : rows) EXPECT_EQ(r.maxScore, r.primaryScore) << r.duelKey();
    // Unlike the device filter of the compare list, a duel does not ignore case.
    EXPECT_TRUE(gateway.getDuelResults("cl", "nimbus rapid 7").empty());  // exact names
}

TEST(CompareDatabase, attachingTwiceFails)
{
    repo_test::TempFolder folder;
    DataGateway gateway;  // the base gateway attaches without a key
    gateway.open(folder.path());
    gateway.attachCompareDatabase(kFixture);
    // Shows that the first attach worked, so the exception below comes from the second one.
    EXPECT_EQ(gateway.getDuelResults("cl", "Quill Slate").size(), 1u);
    EXPECT_THROW(gateway.attachCompareDatabase(kFixture), DatabaseException);
}

TEST(CompareDatabase, aMissingFileFailsAtTheFirstQuery)
{
    repo_test::TempFolder folder;
    CommunityDataGateway gateway;
    gateway.open(folder.path());
    // Attaching a path that does not exist does not throw; the error appears once a table is read.
    // The apostrophe checks that such a path gets through the attach as well.
    gateway.attachCompareDatabase(folder.path() + "/it's missing.sqlite");
    EXPECT_THROW(gateway.getDuelResults("cl", "Quill Slate"), DatabaseException);
}

}  // namespace
