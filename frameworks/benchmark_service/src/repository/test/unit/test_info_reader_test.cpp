/*
 * Checks how testInfoFromJson turns one JSON test entry into a TestInfo and which error it raises
 * for a bad one. The tests start from the same valid entry and change only the fields under test,
 * so a result or message can be traced to that change. The parameterized suite covers the errors,
 * and the plain tests cover derived names, number conversion, sorting and the optional compute
 * API.
 */
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "repository/test_info_reader.h"
#include "repository/testing/repository_support.h"

using namespace bsvc;

namespace {

using repo_test::Entry;

lx::JsonValue validEntry()
{
    Entry entry{"cl_dermis_1cam"};
    // Deliberately not in alphabetical order, so that readsEveryField can tell that the reader
    // sorts them.
    entry.requirements = {"single_context", "battery", "runalone"};
    return repo_test::entryJson(entry);
}

// Lets a case write a value as JSON text, which is handy for arrays of mixed types such as ["",
// 3].
lx::JsonValue parse(const std::string& text)
{
    lx::JsonValue value;
    value.fromString(text, lx::Result::s_throwingResult);
    return value;
}

// One way to break an entry. "spoil" edits a valid entry in place, and "what" becomes part of the
// test's name, so it must be unique and use only letters, digits and underscores.
struct FaultCase {
    const char* what;
    std::function<void(lx::JsonValue&)> spoil;
    const char* message;
};

class ReaderMessage : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReaderMessage, namesTheFirstBadField)
{
    // A new entry is built for each case, so the change made by spoil is its only fault.
    lx::JsonValue entry = validEntry();
    GetParam().spoil(entry);
    try {
        testInfoFromJson(entry);
        // Reached only when the reader accepts the broken entry. FAIL records the failure and
        // returns instead of throwing, so the handler below does not see it.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The whole text is compared, including the two spaces after "field" in the messages for
        // group_name and results.
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// The cases remove a key, give it the wrong type or put a wrong element into an array. A name
// ending in [] in the message points to an element, one without it to the array itself.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReaderMessage,
    ::testing::Values(
        FaultCase{"no_test_name", [](lx::JsonValue& e) { e.erase("test_name"); },
                  "Type of required field is incorrect: 'TestInfo.test_name'"},
        FaultCase{"no_group_name", [](lx::JsonValue& e) { e.erase("group_name"); },
                  "Type of required field  is incorrect: 'TestInfo.group_name'"},
        FaultCase{"run_order_text", [](lx::JsonValue& e) { e["run_order"] = "1"; },
                  "Type of required field is incorrect: 'TestInfo.run_order'"},
        FaultCase{"variants_object", [](lx::JsonValue& e) { e["variant_postfixes"] = lx::JsonValue::object(); },
                  "Type of json object is incorrect: 'TestInfo.variant_postfixes'"},
        FaultCase{"variant_number", [](lx::JsonValue& e) { e["variant_postfixes"] = parse("[\"\", 3]"); },
                  "Type of json object is incorrect: 'TestInfo.variant_postfixes[]'"},
        FaultCase{"no_minimum_api", [](lx::JsonValue& e) { e.erase("minimum_api"); },
                  "Type of json object is incorrect: 'TestInfo.minimum_api'"},
        FaultCase{"unknown_api", [](lx::JsonValue& e) { e["minimum_api"] = parse("[{\"type\": \"CUDAX\"}]"); },
                  "Incorrect api type string"},
        FaultCase{"compute_api_no_type",
                  [](lx::JsonValue& e) { e["minimum_compute_api"] = parse("[{\"major\": 1}]"); },
                  "Type of required field is incorrect: 'type'"},
        FaultCase{"requirements_text", [](lx::JsonValue& e) { e["requirements"] = "battery"; },
                  "Type of json object is incorrect: 'TestInfo.requirements'"},
        FaultCase{"requirement_bool", [](lx::JsonValue& e) { e["requirements"] = parse("[true]"); },
                  "Type of json object is incorrect: 'TestInfo.requirements[]'"},
        FaultCase{"no_results", [](lx::JsonValue& e) { e.erase("results"); },
                  "Type of required field  is incorrect: 'TestInfo.results'"},
        FaultCase{"result_without_unit", [](lx::JsonValue& e) { e["results"] = parse("[{\"result_postfix\": \"\"}]"); },
                  "Type of required field is incorrect: 'ResultInfo.unit'"},
        FaultCase{"result_without_postfix", [](lx::JsonValue& e) { e["results"] = parse("[{\"unit\": \"Fps\"}]"); },
                  "Type of required field is incorrect: 'ResultInfo.result_postfix'"},
        // the first failing check wins
        FaultCase{"two_faults",
                  [](lx::JsonValue& e) {
                      e.erase("results");
                      // A default-constructed value replaces the number, so two required fields
                      // are now wrong. The expected message names run_order, which shows that it
                      // is checked before results.
                      e["run_order"] = lx::JsonValue();
                  },
                  "Type of required field is incorrect: 'TestInfo.run_order'"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.what); });

TEST(TestInfoReader, readsEveryField)
{
    lx::JsonValue entry = validEntry();
    // A fractional number is accepted and cut to 2, as checked below.
    entry["run_order"] = 2.9;
    entry["variant_postfixes"] = parse("[\"\", \"_off\"]");
    // Keys the reader does not know must not cause an error.
    entry["ignored_key"] = 5;
    const TestInfo info = testInfoFromJson(entry);
    EXPECT_EQ(info.test_name, "cl_dermis_1cam");
    EXPECT_EQ(info.group_name, "game_effects");
    EXPECT_EQ(info.api_prefix, "cl_");
    EXPECT_EQ(info.test_base, "dermis_1cam");
    EXPECT_EQ(info.run_order, 2);
    EXPECT_EQ(info.variant_postfixes, (std::vector<std::string>{"", "_off"}));
    // An assertion that ends the test, since the next lines index the first element and would read
    // past an empty vector.
    ASSERT_EQ(info.minimum_api.size(), 1u);
    EXPECT_EQ(info.minimum_api[0].type(), tfw::ApiDefinition::GL);
    EXPECT_EQ(info.minimum_api[0].minor(), 1);
    ASSERT_EQ(info.minimum_compute_api.size(), 1u);
    EXPECT_EQ(info.minimum_compute_api[0].type(), tfw::ApiDefinition::CL);
    // Sorted order: the entry lists single_context, battery, runalone.
    EXPECT_EQ(info.requirements, (std::vector<std::string>{"battery", "runalone", "single_context"}));
    ASSERT_EQ(info.results.size(), 1u);
    EXPECT_EQ(info.results[0].unit, "Frames/s");
}

TEST(TestInfoReader, derivesPrefixAndBaseAtTheFirstUnderscore)
{
    struct Case {
        const char* name;
        const char* prefix;
        const char* base;
    };
    // The underscore stays with the prefix, and later ones stay in the base: "cl_dermis_1cam"
    // gives "cl_" and "dermis_1cam". Without an underscore the prefix is empty; with one at the
    // very end the base is empty.
    for (const Case& c : {Case{"cl_dermis_1cam", "cl_", "dermis_1cam"}, Case{"plain", "", "plain"},
                          Case{"_lead", "_", "lead"}, Case{"tail_", "tail_", ""}}) {
        lx::JsonValue entry = validEntry();
        entry["test_name"] = c.name;
        const TestInfo info = testInfoFromJson(entry);
        EXPECT_EQ(info.api_prefix, c.prefix) << c.name;
        EXPECT_EQ(info.test_base, c.base) << c.name;
    }
}

TEST(TestInfoReader, runOrderIsTruncatedTowardZero)
{
    lx::JsonValue entry = validEntry();
    // Rounding down would give -3; dropping the fraction gives -2.
    entry["run_order"] = -2.9;
    EXPECT_EQ(testInfoFromJson(entry).run_order, -2);
    // Too large for a 32-bit int, so the value is expected to stop at the upper limit instead of
    // wrapping or failing.
    entry["run_order"] = 1e12;
    EXPECT_EQ(testInfoFromJson(entry).run_order, std::numeric_limits<int>::max());
}

TEST(TestInfoReader, computeApiIsOptional)
{
    lx::JsonValue entry = validEntry();
    // Unlike minimum_api, whose absence is an error in the cases above, a missing compute list
    // simply reads as empty.
    entry.erase("minimum_compute_api");
    EXPECT_TRUE(testInfoFromJson(entry).minimum_compute_api.empty());
    entry["minimum_compute_api"] = "CL";  // not an array: left empty
    EXPECT_TRUE(testInfoFromJson(entry).minimum_compute_api.empty());
}

}  // namespace
