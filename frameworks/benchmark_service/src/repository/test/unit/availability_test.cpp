/*
 * Loads small generated test lists into a TestRepository, offers it configurations and checks
 * which ones it keeps, which one is selected and which incompatibility statuses the tests end up
 * with. Google Test builds a new fixture for each test, so no repository state or captured log
 * carries over. The list is loaded before configurations are added, because the APIs in the list
 * decide whether a configuration is kept. Adding the first enabled configuration also selects it
 * and evaluates the tests, so several tests clear the log before they count messages.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exceptions/benchmark_exception.h"
#include "repository/test_repository.h"
#include "repository/testing/repository_support.h"

using namespace bsvc;

namespace {

using repo_test::Entry;
using tfw::ApiDefinition;

const std::vector<std::string> kNoStatus;
const std::vector<std::string> kApiNotSupported{"ApiNotSupported"};

Configuration glOnly(const std::string& name) { return repo_test::configuration(name, {{ApiDefinition::GL, 4, 6}}); }
Configuration cudaDevice(const std::string& name)
{
    return repo_test::configuration(name, {{ApiDefinition::GL, 4, 6}, {ApiDefinition::CUDA, 7, 5}});
}

std::vector<std::string> names(const std::vector<Configuration>& configurations)
{
    std::vector<std::string> out;
    for (const Configuration& c : configurations) out.push_back(c.name());
    return out;
}

class Availability : public ::testing::Test {
protected:
    void load(const std::vector<Entry>& entries) { repository.loadTestList(repo_test::testList(entries), 512, 512); }
    // Looks the test up again on each call, so the statuses are those left by the latest load or
    // selection.
    const std::vector<std::string>& statuses(const std::string& id) { return repository.findTest(id).incompatibilities; }

    // Members are built in declaration order, so the capture is in place before the repository is
    // constructed and outlives it.
    repo_test::LogCapture log;
    TestRepository repository{nullptr, repo_test::configValues()};
};

// Which configurations a test list has a use for.
TEST_F(Availability, configurationsAreOfferedOnlyForTheListsApis)
{
    Entry cl{"cl_a"};
    Entry cu{"cu_a"};
    cu.compute = "CUDA";
    Entry graphics{"gl_a"};
    // An empty compute type makes entryJson leave out minimum_compute_api, which turns this into a
    // graphics-only test.
    graphics.compute = "";
    struct Case {
        std::vector<Entry> list;
        std::vector<std::string> added;  // of "gl", "cl", "cu" offered in that order
    };
    // A compute API in the list rules out a graphics-only configuration: {graphics} keeps "gl",
    // but {graphics, cl} keeps only "cl". In the other direction, {graphics} drops "cl" and "cu"
    // although both offer GL.
    for (const Case& c : {Case{{cl}, {"cl"}}, Case{{cu}, {"cu"}}, Case{{cl, cu}, {"cl", "cu"}},
                          Case{{graphics}, {"gl"}}, Case{{graphics, cl}, {"cl"}}}) {
        load(c.list);
        // The repository is shared by the cases, so configurations kept for the previous list have
        // to go before the next three are offered.
        repository.clearConfigurations();
        repository.addConfiguration(glOnly("gl"));
        repository.addConfiguration(repo_test::openClDevice("cl"));
        repository.addConfiguration(cudaDevice("cu"));
        EXPECT_EQ(names(repository.configurations()), c.added) << c.list.size() << " " << c.list[0].name;
        // Ids follow the position among the kept configurations, not the order of offering: for
        // the list {cu} the third one offered gets id 0. The fallback 999 turns an unset id into a
        // mismatch.
        for (std::size_t k = 0; k < repository.configurations().size(); ++k)
            EXPECT_EQ(repository.configurations()[k].id().value_or(999), k);
    }
}

TEST_F(Availability, builtinStyleListDropsAGraphicsOnlyConfiguration)
{
    // METAL is given for graphics and for compute, so the list's compute APIs are CL and METAL,
    // and a device with only GL 4.6 offers neither.
    Entry metal{"mtl_a", "g", 0, {}, {""}, "METAL", "METAL"};
    load({Entry{"cl_a"}, metal});
    repository.addConfiguration(glOnly("gl"));
    EXPECT_TRUE(repository.configurations().empty());
    EXPECT_EQ(repository.selectedIndex(), -1);
}

TEST_F(Availability, theFirstEnabledConfigurationIsSelected)
{
    load({Entry{"cl_a"}});
    // The last argument disables the configuration. Its CL 1.2 suits the list, so it is kept and
    // takes index 0, but it is not selected.
    repository.addConfiguration(repo_test::configuration("broken", {{ApiDefinition::CL, 1, 2}}, {}, false));
    EXPECT_EQ(repository.selectedIndex(), -1);
    EXPECT_EQ(statuses("cl_a"), kApiNotSupported);
    repository.addConfiguration(repo_test::openClDevice("good"));
    repository.addConfiguration(repo_test::openClDevice("later"));
    // "good" is the second one kept, hence index 1. Adding "later" does not move the selection,
    // although it is enabled too.
    EXPECT_EQ(repository.selectedIndex(), 1);
    EXPECT_EQ(repository.currentConfiguration().name(), "good");
    EXPECT_FALSE(repository.configurations()[0].isChecked());
    EXPECT_TRUE(repository.configurations()[1].isChecked());
    EXPECT_FALSE(repository.configurations()[2].isChecked());
    EXPECT_EQ(statuses("cl_a"), kNoStatus);
    // One test evaluated against one selected configuration gives one message; adding "later"
    // causes no further evaluation.
    EXPECT_EQ(log.count("Compatible"), 1);
}

// Required [GL 4.1, ES 3.1] and [CL 1.1] against what a device offers.
TEST_F(Availability, apiLevels)
{
    struct Case {
        std::vector<ApiDefinition> offered;
        bool compatible;
    };
    // One of the graphics APIs and the compute API must both be met. CL 1.0 is below 1.1 and GL
    // 4.0 is below 4.1, so a newer version on the other side does not help; the last device has no
    // graphics API at all.
    const std::vector<Case> cases = {
        {{{ApiDefinition::GL, 4, 5}, {ApiDefinition::CL, 1, 2}}, true},
        {{{ApiDefinition::ES, 3, 1}, {ApiDefinition::CL, 1, 1}}, true},  // one of the required graphics APIs
        {{{ApiDefinition::GL, 4, 5}, {ApiDefinition::CL, 1, 0}}, false},
        {{{ApiDefinition::GL, 4, 0}, {ApiDefinition::CL, 2, 0}}, false},
        {{{ApiDefinition::CL, 3, 0}}, false},
    };
    // An Entry holds a single graphics API, so the second alternative, ES 3.1, is appended to the
    // JSON by hand.
    lx::JsonValue entry = repo_test::entryJson(Entry{"cl_a"});
    lx::JsonValue es;
    es["type"] = "ES";
    es["major"] = 3;
    es["minor"] = 1;
    entry["minimum_api"].push_back(es);
    lx::JsonValue list;
    list["tests"].push_back(entry);
    repository.loadTestList(list.toString(), 512, 512);
    for (const Case& c : cases) {
        repository.clearConfigurations();
        repository.addConfiguration(repo_test::configuration("device", c.offered));
        // Adding an enabled configuration can already evaluate the test, so its messages are
        // dropped here and the counts below cover the explicit selection alone.
        log.clear();
        repository.selectConfiguration(0);
        // Three incompatible devices follow one another, yet the status is expected once, so a
        // repeated failure must not add a duplicate.
        EXPECT_EQ(statuses("cl_a"), c.compatible ? kNoStatus : kApiNotSupported) << c.offered.size();
        EXPECT_EQ(log.count(c.compatible ? "Compatible" : "Not compatible (different api level)!!!"), 1);
        EXPECT_EQ(log.count("Updating test cl_a availability for config device"), 1);
    }
}

TEST_F(Availability, missingFeaturesComeAndGoWithTheConfiguration)
{
    load({Entry{"cl_battery", "g", 0, {"battery", "single_context"}}, Entry{"cl_alone", "g", 0, {"runalone"}}});
    // This one is selected on being added, as the first enabled configuration. The two after it
    // are only stored until they are selected by index.
    repository.addConfiguration(repo_test::openClDevice("plain"));
    repository.addConfiguration(repo_test::openClDevice("context", {"single_context"}));
    repository.addConfiguration(repo_test::openClDevice("full", {"single_context", "battery"}));
    // the first missing one, sorted; the status of the start (no configuration) stays
    EXPECT_EQ(statuses("cl_battery"), (std::vector<std::string>{"ApiNotSupported", "Missing_battery"}));
    // Of the two statuses held, the text shows the missing feature and not the API status.
    EXPECT_EQ(repository.findTest("cl_battery").incompatibilityText(), "Missing_battery");
    EXPECT_EQ(statuses("cl_alone"), kNoStatus);  // "runalone" is always present
    EXPECT_EQ(log.count("Not compatible (missing feature)!!!"), 1);

    repository.selectConfiguration(2);
    EXPECT_EQ(statuses("cl_battery"), kNoStatus);
    // The compatible selection before this emptied the statuses, so ApiNotSupported is gone and
    // only the new failure is listed. "context" has single_context, which leaves battery as the
    // missing feature.
    repository.selectConfiguration(1);
    EXPECT_EQ(statuses("cl_battery"), std::vector<std::string>{"Missing_battery"});
}

// A failed check adds its status and keeps the others.
TEST_F(Availability, statusesAccumulateAcrossConfigurations)
{
    load({Entry{"cl_battery", "g", 0, {"battery"}}});
    repository.addConfiguration(repo_test::configuration("old", {{ApiDefinition::GL, 4, 5}, {ApiDefinition::CL, 1, 0}}));
    repository.addConfiguration(repo_test::openClDevice("no battery"));
    // "old" offers CL 1.0 where 1.1 is required. It lacks battery too, but that is not reported,
    // because a failed API level ends the check.
    EXPECT_EQ(statuses("cl_battery"), kApiNotSupported);
    repository.selectConfiguration(1);
    EXPECT_EQ(statuses("cl_battery"), (std::vector<std::string>{"ApiNotSupported", "Missing_battery"}));
    EXPECT_EQ(repository.findTest("cl_battery").incompatibilityText(), "Missing_battery");
}

TEST_F(Availability, selectingNoneDisablesEveryTest)
{
    load({Entry{"cl_a"}, Entry{"cl_b"}, Entry{"cl_c"}});
    repository.addConfiguration(repo_test::openClDevice("device"));
    // The load ran without a configuration and has logged the message counted below, so the log is
    // emptied first.
    log.clear();
    // An index of -1 is a valid request for no selection, unlike an index past the end, which
    // throws.
    repository.selectConfiguration(-1);
    EXPECT_EQ(repository.selectedIndex(), -1);
    EXPECT_FALSE(repository.configurations()[0].isChecked());
    for (const TestItem& item : repository.tests()) EXPECT_EQ(item.incompatibilities, kApiNotSupported);
    // Selecting none logs the message per test, hence 3 for the three entries.
    EXPECT_EQ(log.count("No configuration selected --> disable all tests!!!"), 3);
    EXPECT_EQ(log.count("Selecting configuration: -1"), 1);
    try {
        repository.currentConfiguration();
        FAIL() << "a configuration";
    } catch (const BenchmarkException& e) {
        EXPECT_STREQ(e.what(), "No configuration selected.");
    }
}

// The GUI passes the row it shows; a stale row must not lose the selection or end the program.
TEST_F(Availability, anIndexPastTheListChangesNothing)
{
    load({Entry{"cl_a"}});
    repository.addConfiguration(repo_test::openClDevice("one"));
    repository.addConfiguration(repo_test::openClDevice("two"));
    // With two configurations the valid rows are 0 and 1, so 2 is the first index past the end.
    for (int index : {2, 100}) {
        EXPECT_THROW(repository.selectConfiguration(index), BenchmarkException) << index;
        // The index has to be checked before any state changes; otherwise the flag, the selection
        // or the statuses would differ after the throw.
        EXPECT_EQ(repository.selectedIndex(), 0);
        EXPECT_TRUE(repository.configurations()[0].isChecked());
        EXPECT_EQ(statuses("cl_a"), kNoStatus);
    }
}

TEST_F(Availability, theLastConfigurationOfAName)
{
    load({Entry{"cl_a"}});
    repository.addConfiguration(repo_test::openClDevice("twin"));
    repository.addConfiguration(repo_test::openClDevice("other"));
    repository.addConfiguration(repo_test::openClDevice("twin"));
    // Moves the selection off both twins, so the result below can only come from the lookup by
    // name.
    repository.selectConfiguration(1);
    // Selecting by name takes the last match, index 2, while configurationByName further down
    // returns the first match, id 0.
    repository.selectConfigurationByName("twin");
    EXPECT_EQ(repository.selectedIndex(), 2);
    // An unknown name leaves the selection alone without an error, whereas configurationByName
    // throws for it.
    repository.selectConfigurationByName("nobody");
    EXPECT_EQ(repository.selectedIndex(), 2);
    EXPECT_EQ(repository.configurationByName("twin").id().value_or(999), 0u);
    try {
        repository.configurationByName("nobody");
        FAIL() << "found";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Configuration \"nobody\" not found.");
    }
}

TEST_F(Availability, restrictionsStayWhateverIsSelected)
{
    load({Entry{"cl_a"}, Entry{"cl_b"}});
    repository.addConfiguration(repo_test::openClDevice("one"));
    repository.addConfiguration(repo_test::openClDevice("two"));
    repository.addRestriction("cl_a", "Blocked for this driver");
    repository.selectConfiguration(1);
    repository.selectConfiguration(-1);
    repository.selectConfiguration(0);
    // Going through -1 and back to 0 adds and clears ApiNotSupported, but the restriction must
    // survive the clearing.
    EXPECT_EQ(statuses("cl_a"), std::vector<std::string>{"Blocked for this driver"});
    EXPECT_FALSE(repository.findTest("cl_a").isEnabled());
    EXPECT_EQ(repo_test::ids(repository.allTests()), std::vector<std::string>{"cl_b"});
    // start-up ignores a reason for a test it does not know
    EXPECT_THROW(repository.addRestriction("cl_unknown", "x"), std::runtime_error);
    // The restriction is removed by its text, which has to be the one it was added with.
    repository.removeRestriction("cl_a", "Blocked for this driver");
    EXPECT_EQ(statuses("cl_a"), kNoStatus);
}

// A list loaded after the selection is evaluated against it at once.
TEST_F(Availability, reloadedListIsEvaluatedAgainstTheSelection)
{
    load({Entry{"cl_a"}});
    repository.addConfiguration(repo_test::openClDevice("device"));
    log.clear();
    // The second load replaces the tests but keeps the configuration and its selection.
    load({Entry{"cl_a"}, Entry{"cl_battery", "g", 0, {"battery"}}});
    EXPECT_EQ(statuses("cl_a"), kNoStatus);
    // ApiNotSupported is absent because the new items never pass through a state without a
    // configuration, unlike those of a list loaded before the first configuration.
    EXPECT_EQ(statuses("cl_battery"), std::vector<std::string>{"Missing_battery"});
    EXPECT_EQ(log.count("No configuration selected --> disable all tests!!!"), 0);
}

}  // namespace
