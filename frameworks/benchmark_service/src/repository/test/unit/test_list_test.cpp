/*
 * Checks how TestRepository loads test lists: which entries the graphics and compute masks admit,
 * how variants become separate items, and what remains after a failed load. Part of the tests use
 * the benchmark_tests.json built into the program, so their counts and ids must be updated when
 * that list changes. The others generate small lists with the repo_test helpers. The last test
 * adds a configuration as well, because the run lists contain only tests that are available on the
 * selected one.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exceptions/benchmark_exception.h"
#include "repository/test_repository.h"
#include "repository/testing/repository_support.h"
#include "resources/builtin_resources.h"

using namespace bsvc;

namespace {

using repo_test::Entry;
using tfw::ApiDefinition;

std::string builtinTestList()
{
    const BuiltinResource* resource = builtin_resources::find("benchmark_tests.json");
    // Ends the test with a clear reason instead of dereferencing a null pointer below.
    if (!resource) throw std::runtime_error("no built-in test list");
    // The length is passed explicitly, so the data does not need a terminating zero.
    return std::string(resource->data, resource->size);
}

// Searching backwards from position 0 can match only at the start. An empty prefix matches any
// text, which the rows without a common prefix rely on.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The two masks go to loadTestList in this order, and count is the number of items expected, one
// per variant.
struct MaskCase {
    int graphicsMask;
    int computeMask;
    std::size_t count;
    const char* prefix;  // every admitted test starts with it
};

class BuiltinListMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(BuiltinListMasks, admitTheTestsOfTheirApis)
{
    const MaskCase& c = GetParam();
    TestRepository repository(nullptr, repo_test::configValues());
    repository.loadTestList(builtinTestList(), c.graphicsMask, c.computeMask);
    const std::vector<TestItem> items = repository.tests();
    // Stops here on a wrong count; otherwise a list with no items would pass the prefix loop
    // without checking anything.
    ASSERT_EQ(items.size(), c.count);
    for (const TestItem& item : items) EXPECT_TRUE(startsWith(item.testId(), c.prefix)) << item.testId();
}

// The rows fit together: 13 cl_, 11 cu_ and 11 mtl_ items make 35. Combining the CL and CUDA bits
// admits 13 + 11 = 24, and "c" is the only prefix those two groups share.
INSTANTIATE_TEST_SUITE_P(Masks, BuiltinListMasks,
                         ::testing::Values(MaskCase{512, 512, 35, ""},
                                           // with a compute filter the graphics mask plays no part
                                           MaskCase{ApiDefinition::GL, ApiDefinition::CL, 13, "cl_"},
                                           MaskCase{ApiDefinition::ES, ApiDefinition::CL, 13, "cl_"},
                                           MaskCase{512, ApiDefinition::CUDA, 11, "cu_"},
                                           MaskCase{512, ApiDefinition::CL | ApiDefinition::CUDA, 24, "c"},
                                           // no entry's first graphics API is ES
                                           MaskCase{ApiDefinition::ES, 512, 0, ""},
                                           MaskCase{ApiDefinition::GL, 512, 24, "c"},
                                           MaskCase{ApiDefinition::METAL, 512, 11, "mtl_"}));

TEST(BuiltinList, everyTestStartsSelectedAndUnavailable)
{
    repo_test::LogCapture log;
    TestRepository repository(nullptr, repo_test::configValues());
    repository.loadTestList(builtinTestList(), 512, 512);
    const std::vector<TestItem> items = repository.tests();
    ASSERT_EQ(items.size(), 35u);
    EXPECT_EQ(items.front().testId(), "cl_contour_128");
    // The 13 cl_ items fill indexes 0 to 12, so the first cu_ item is at 13.
    EXPECT_EQ(items[13].testId(), "cu_contour_128");
    EXPECT_EQ(items.back().testId(), "mtl_flow");
    for (const TestItem& item : items) {
        // The checked flag and availability are separate: the items are selected although none of
        // them can run yet.
        EXPECT_TRUE(item.checked) << item.testId();
        EXPECT_EQ(item.incompatibilities, std::vector<std::string>{"ApiNotSupported"}) << item.testId();
        EXPECT_EQ(item.icon(), repo_test::kImagePath + "/" + item.testId() + ".png");
    }
    // Loading without a configuration logs this once for the whole list of 35, not once per item.
    EXPECT_EQ(log.count("No configuration selected --> disable all tests!!!"), 1);
    EXPECT_TRUE(repository.allTests().empty());
    // Being checked is not enough to get into the run list, since the items are still marked
    // ApiNotSupported.
    EXPECT_TRUE(repository.selectedTests().empty());
}

// Each bad list leaves the lists of the earlier good load in place.
TEST(TestListErrors, failTheWholeLoadAndKeepTheLists)
{
    struct Case {
        std::string text;
        const char* message;  // null: any error
    };
    std::string unknownApi = repo_test::testList({Entry{"cl_a"}, Entry{"xx_b"}});
    // The last "GL" belongs to the second entry, so the load fails after a good entry has been
    // read. The 4 replaced characters include both quotes.
    unknownApi.replace(unknownApi.rfind("\"GL\""), 4, "\"GLX\"");
    std::string badEntry = repo_test::testList({Entry{"cl_a"}, Entry{"cl_b"}});
    // Renames the key in the last entry only; 9 is the length of results plus its two quotes. The
    // required field then counts as missing.
    badEntry.replace(badEntry.rfind("\"results\""), 9, "\"resultz\"");
    // The first two rows cover tests being an object and being absent. The last row is cut-off
    // JSON, for which only the fact of an error is checked, not its text.
    const std::vector<Case> cases = {
        {"{\"version\": 2, \"tests\": {}}", "Type of json object is incorrect: 'TestList[].tests"},
        {"{\"version\": 2}", "Type of json object is incorrect: 'TestList[].tests"},
        {unknownApi, "Incorrect api type string"},
        {badEntry, "Type of required field  is incorrect: 'TestInfo.results'"},
        {"{\"tests\": [", nullptr},
    };
    TestRepository repository(nullptr, repo_test::configValues());
    // Two entries, the second with two variants, give three items. The checks after each failed
    // load expect exactly these.
    repository.loadTestList(repo_test::testList({Entry{"cl_kept"}, Entry{"cl_kept_too", "other", 0, {}, {"", "_x"}}}),
                            512, 512);
    for (const Case& c : cases) {
        try {
            repository.loadTestList(c.text, 512, 512);
            // Records the failure but stays in the loop, so the lists are still compared and the
            // remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::runtime_error& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        EXPECT_EQ(repo_test::ids(repository.tests()),
                  (std::vector<std::string>{"cl_kept", "cl_kept_too", "cl_kept_too_x"}));
        // Infos are counted per entry, not per variant, so this is 2 while there are 3 items. Both
        // lists must survive the error.
        EXPECT_EQ(repository.testInfos().size(), 2u);
    }
}

// A graphics-only entry under a compute filter has no compute API to match.
TEST(TestListErrors, computeFilterNeedsAComputeApi)
{
    Entry graphicsOnly{"gl_only"};
    graphicsOnly.compute = "";
    TestRepository repository(nullptr, repo_test::configValues());
    // The entry is not skipped by the filter; it makes the whole load fail.
    EXPECT_THROW(repository.loadTestList(repo_test::testList({graphicsOnly}), 512, ApiDefinition::CL),
                 std::runtime_error);
    // The same repository accepts the list afterwards, so the earlier error came from the compute
    // mask and not from the entry.
    repository.loadTestList(repo_test::testList({graphicsOnly}), 512, 512);
    EXPECT_EQ(repository.tests().size(), 1u);
}

TEST(TestList, oneItemPerVariantInListOrder)
{
    TestRepository repository(nullptr, repo_test::configValues());
    // Three variants of cl_a come before cl_b, in the order of their postfixes. The empty postfix
    // yields the plain test name as id.
    repository.loadTestList(repo_test::testList({Entry{"cl_a", "g", 0, {}, {"", "_off", "_hd"}}, Entry{"cl_b"}}), 512,
                            512);
    EXPECT_EQ(repo_test::ids(repository.tests()), (std::vector<std::string>{"cl_a", "cl_a_off", "cl_a_hd", "cl_b"}));
    // The index counts from 0 within the entry's variants, so "_off", the second one, has 1.
    EXPECT_EQ(repository.findTest("cl_a_off").variantIndex, 1);
}

TEST(TestList, findTestOfAnUnknownIdIsARecoverableError)
{
    TestRepository repository(nullptr, repo_test::configValues());
    repository.loadTestList(repo_test::testList({Entry{"cl_a"}}), 512, 512);
    try {
        repository.findTest("CL_A");  // ids are case-sensitive
        FAIL() << "found";
    } catch (const BenchmarkException& e) {
        EXPECT_STREQ(e.what(), "Test \"CL_A\" not found.");
        EXPECT_FALSE(e.isFatal());
    }
}

// Available tests only; run-alone tests never in a run of all; stable by run order.
TEST(TestList, runListsKeepRunOrderAndSkipUnavailableTests)
{
    // Listed first but with run order 10, so it has to move behind the entries with order 0. Those
    // keep their list order among themselves.
    Entry late{"cl_late", "g", 10};
    Entry first{"cl_first"};
    Entry second{"cl_second"};
    Entry alone{"cl_alone", "g", 0, {"runalone"}};
    Entry battery{"cl_battery", "g", 0, {"battery"}};
    TestRepository repository(nullptr, repo_test::configValues());
    repository.loadTestList(repo_test::testList({late, first, alone, second, battery}), 512, 512);
    // The device has GL 4.5 and CL 1.2 but no features, so only the entry that needs battery is
    // unavailable.
    repository.addConfiguration(repo_test::openClDevice("device"));

    // cl_alone is left out although the device can run it, because it must not share a run with
    // other tests.
    EXPECT_EQ(repo_test::ids(repository.allTests()), (std::vector<std::string>{"cl_first", "cl_second", "cl_late"}));
    // the run-alone test starts unselected; the battery test is selected but cannot run
    EXPECT_EQ(repo_test::ids(repository.selectedTests()),
              (std::vector<std::string>{"cl_first", "cl_second", "cl_late"}));
    EXPECT_FALSE(repository.findTest("cl_alone").checked);
    EXPECT_TRUE(repository.findTest("cl_battery").checked);
}

}  // namespace
