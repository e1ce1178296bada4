/*
 * Checks a benchmark result, its compute and graphics parts, and the group that holds results,
 * charts and flags. The reading cases start from a small valid result, spoil one member at a time
 * and compare the message. Further cases show which values are truncated, reset, kept or appended
 * when a record is read again. The writing cases cover key order and parts that are left out
 * because they count as empty, and the round trips show what does and does not survive. The last
 * case merges two groups by their ids.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tfw/result.h"

using tfw_test::fixture;
using tfw_test::keysOf;
using tfw_test::parse;
using tfw_test::readError;
using Strings = std::vector<std::string>;

namespace {

// A short result that reads without an error, which the tests change in one place at a time. Its
// version is above 1, so benchmark_version is required as well.
lx::JsonValue validResult()
{
    return parse(R"({"version": 3, "benchmark_version": "2.0.2", "test_id": "cu_lumen", "result_id": "cu_lumen",
                     "status": "OK", "error_string": ""})");
}

// A group whose only result is the given object.
lx::JsonValue groupOf(const lx::JsonValue& result)
{
    lx::JsonValue group = lx::JsonValue::object();
    // The group gets no test_id of its own, which is accepted here because the read falls back to
    // the id of the first result.
    group["results"].push_back(result);
    return group;
}

// Goes through text into a new group, so nothing from an earlier case can influence the message.
std::string groupError(const lx::JsonValue& group)
{
    tfw::ResultGroup g;
    return readError(g, group.toString(false));
}

// Sets the id alone, since merging tells results apart by it; chartWithId does the same for
// charts.
tfw::Result resultWithId(const std::string& id)
{
    tfw::Result r;
    r.setResultId(id);
    return r;
}

tfw::Chart chartWithId(const std::string& id)
{
    tfw::Chart c;
    c.setChartId(id);
    return c;
}

}  // namespace

// ---- reading messages

TEST(ResultGroupRead, GroupMessages)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // A missing, a null and a mistyped results member all give the type message, with no separate
    // one for null. The cases with an empty array carry a test_id, so that a missing id cannot get
    // in the way of the member under test.
    const Case cases[] = {
        {"null", "Object is null: json for object 'TestResult'"},
        {"{}", "Type of required field  is incorrect: 'results'"},
        {R"({"results": null})", "Type of required field  is incorrect: 'results'"},
        {R"({"results": {}})", "Type of required field  is incorrect: 'results'"},
        {R"({"results": [], "test_id": "t", "charts": {}})", "results[].charts is not an array"},
        {R"({"results": [], "test_id": "t", "configuration": 5})",
         "Type of required field  is incorrect: 'results[].configuration'"},
    };
    for (const Case& c : cases) {
        tfw::ResultGroup g;
        EXPECT_EQ(readError(g, c.json), c.message) << c.json;
    }
}

TEST(ResultGroupRead, EmptyResultsNeedAStringTestId)
{
    tfw::ResultGroup g;
    // The old result shows that an empty array is taken at its word and clears the list.
    g.addResult(resultWithId("old"));
    ASSERT_EQ(readError(g, R"({"results": [], "test_id": "cl_swell"})"), "");
    EXPECT_TRUE(g.results().empty());
    EXPECT_EQ(g.testId(), "cl_swell");

    // bounds-checked access of the missing first result
    for (const char* json : {R"({"results": []})", R"({"results": [], "test_id": 3})"}) {
        tfw::ResultGroup empty;
        // Without a string test_id the read asks for the id of the first result, and here there is
        // none. fromJsonValue lets the out_of_range through to the caller, while fromJsonString
        // answers the same input with false.
        EXPECT_THROW(empty.fromJsonValue(parse(json)), std::out_of_range) << json;
        EXPECT_FALSE(empty.fromJsonString(json)) << json;
    }
}

TEST(ResultGroupRead, ResultMessages)
{
    struct Case {
        const char* member;
        lx::JsonValue value;  // null with erase = true removes the member
        bool erase;
        const char* message;
    };
    const lx::JsonValue null;
    // The erase flag keeps a missing member and a null one apart, although both give the same
    // message. A status must match in case, so "ok" is refused. The last case differs from the
    // rest: the descriptor under "desc" reports its own 'version' without the results[] path.
    const Case cases[] = {
        {"version", null, true, "Value of required field is null: 'results[].version'"},
        {"version", null, false, "Value of required field is null: 'results[].version'"},
        {"version", "3", false, "Type of required field  is incorrect: 'results[].version'"},
        {"benchmark_version", null, true, "Value of required field is null: 'results[].benchmark_version'"},
        {"benchmark_version", 2, false, "Type of required field  is incorrect: 'results[].benchmark_version'"},
        {"test_id", null, true, "Value of required field is null: 'results[].test_id'"},
        {"test_id", 1, false, "Type of required field  is incorrect: 'results[].test_id'"},
        {"result_id", null, false, "Value of required field is null: 'results[].result_id'"},
        {"result_id", true, false, "Type of required field  is incorrect: 'results[].result_id'"},
        {"status", null, true, "Value of required field is null: 'results[].status'"},
        {"status", 0, false, "Type of required field  is incorrect: 'results[].status'"},
        {"status", "ok", false, "Value of required field is incorrect: 'results[].status'"},
        {"status", "", false, "Value of required field is incorrect: 'results[].status'"},
        {"error_string", null, true, "Value of required field is null: 'results[].error_string'"},
        {"error_string", 0, false, "Type of required field  is incorrect: 'results[].error_string'"},
        {"compute_result", lx::JsonValue::array(), false,
         "Type of required field  is incorrect: 'results[].compute_result'"},
        {"compute_result", "x", false, "Type of required field  is incorrect: 'results[].compute_result'"},
        {"desc", lx::JsonValue::object(), false, "Value of required field is null: 'version'"},
    };
    for (const Case& c : cases) {
        // A new valid result for each case makes sure that the one changed member is what causes
        // the message.
        lx::JsonValue result = validResult();
        if (c.erase) {
            result.erase(c.member);
        } else {
            result[c.member] = c.value;
        }
        EXPECT_EQ(groupError(groupOf(result)), c.message) << result.toString(false);
    }
}

TEST(ResultGroupRead, ComputePartMessagesNameThePath)
{
    const char* const numbers[] = {"configId", "platformId", "deviceId", "iteration_count"};
    const char* const texts[] = {"device_vendor", "device_name", "device_type", "device_driver"};
    const lx::JsonValue full = parse(R"({"configId": 1, "platformId": 0, "deviceId": 0, "iteration_count": 5,
        "device_vendor": "v", "device_name": "n", "device_type": "t", "device_driver": "d"})");
    for (const char* key : numbers) {
        for (bool erase : {true, false}) {
            lx::JsonValue compute = full;
            // The text "1" is a type error and not read as a number.
            if (erase) compute.erase(key); else compute[key] = "1";
            lx::JsonValue result = validResult();
            result["compute_result"] = compute;
            EXPECT_EQ(groupError(groupOf(result)),
                      std::string(erase ? "Value of required field is null: " : "Type of required field  is incorrect: ") +
                          "'results[].compute_result." + key + "'");
        }
    }
    for (const char* key : texts) {
        for (bool erase : {true, false}) {
            lx::JsonValue compute = full;
            // Null is assigned here, whereas the loop above removes the key; both have to count as
            // null. The 1 in the other branch is not turned into text.
            if (erase) compute[key] = lx::JsonValue(); else compute[key] = 1;
            lx::JsonValue result = validResult();
            result["compute_result"] = compute;
            EXPECT_EQ(groupError(groupOf(result)),
                      std::string(erase ? "Value of required field is null: " : "Type of required field  is incorrect: ") +
                          "'results[].compute_result." + key + "'");
        }
    }

    // Even when read on its own, the part gives the full path from the group in its messages. The
    // configId stored before the failure stays.
    tfw::ComputeResult part;
    EXPECT_EQ(readError(part, R"({"configId": 1})"),
              "Value of required field is null: 'results[].compute_result.platformId'");
    EXPECT_EQ(part.configId(), 1);
}

TEST(ResultGroupRead, FailingResultKeepsTheResultsMade)
{
    lx::JsonValue group = groupOf(validResult());
    lx::JsonValue bad = validResult();
    // The first result is good and the second fails at its status.
    bad.erase("status");
    group["results"].push_back(bad);
    tfw::ResultGroup g;
    EXPECT_EQ(readError(g, group.toString(false)), "Value of required field is null: 'results[].status'");
    // Both results are in the list, the second one only partly read. The group does not go back to
    // the state before the read, so its contents mean little after a failure.
    ASSERT_EQ(g.results().size(), 2u);
    EXPECT_EQ(g.results()[0].status(), tfw::Result::OK);
}

// ---- reading rules

TEST(ResultRead, BenchmarkVersionOnlyAboveVersionOne)
{
    lx::JsonValue json = validResult();
    json.erase("benchmark_version");
    // Version 1 does not need a benchmark_version: leaving it out is no error, and the record
    // reports "1.0.0".
    json["version"] = 1;
    tfw::Result r;
    ASSERT_EQ(readError(r, json.toString(false)), "");
    EXPECT_EQ(r.benchmarkVersion(), "1.0.0");

    // 2.9 is cut to 2, which is still above 1, so this time the text's benchmark version is taken.
    json["version"] = 2.9;
    json["benchmark_version"] = "5.0";
    ASSERT_EQ(readError(r, json.toString(false)), "");
    EXPECT_EQ(r.version(), 2);
    EXPECT_EQ(r.benchmarkVersion(), "5.0");
}

TEST(ResultRead, OptionalMembersTruncateOrReset)
{
    lx::JsonValue json = validResult();
    // The times are integers and cut toward zero, so 12.9 gives 12 and -3.7 gives -3, not -4. The
    // score is a double and keeps its fraction.
    json["load_time"] = 12.9;
    json["elapsed_time"] = -3.7;
    json["score"] = 12.9;
    json["unit"] = "fps";
    tfw::Result r;
    ASSERT_EQ(readError(r, json.toString(false)), "");
    EXPECT_EQ(r.loadTime(), 12);
    EXPECT_EQ(r.elapsedTime(), -3);
    EXPECT_EQ(r.measuredTime(), -1);
    EXPECT_EQ(r.score(), 12.9);
    EXPECT_EQ(r.unit(), "fps");

    // The same record is read again, so the null score has to replace 12.9 by -1 and the absent
    // unit has to clear "fps".
    json["score"] = lx::JsonValue();
    json.erase("unit");
    ASSERT_EQ(readError(r, json.toString(false)), "");
    EXPECT_EQ(r.score(), -1.0);
    EXPECT_EQ(r.unit(), "");
}

TEST(ResultRead, NullPartsAreLeftAlone)
{
    tfw::Result r;
    r.computeResult().setDeviceName("kept");
    r.gfxResult().setRenderer("kept");
    r.descriptor().setTestId("kept");
    lx::JsonValue json = validResult();
    // One part is null and the other two are absent. Both forms leave the nested record as it was,
    // unlike the scalars in the test above.
    json["compute_result"] = lx::JsonValue();
    ASSERT_EQ(readError(r, json.toString(false)), "");
    EXPECT_EQ(r.computeResult().deviceName(), "kept");
    EXPECT_EQ(r.gfxResult().renderer(), "kept");
    EXPECT_EQ(r.descriptor().testId(), "kept");
}

TEST(GfxResultRead, ListsTruncateAndAppend)
{
    tfw::GfxResult g;
    // A wrong element is no error in these lists: null turns into 0 among the numbers and 1 into
    // an empty string in extra_data. This is more lenient than preload_libs in the descriptor,
    // where such an element ends the read.
    ASSERT_EQ(readError(g, R"({"cpufreqs": [[1, 2, 3], [4], [1.9, null]], "frametimes": [16.7, null],
                                "extra_data": ["a", 1], "fps": 30.5, "surface_width": 2.5})"),
              "");
    EXPECT_EQ(g.cpufreqs(), (std::vector<std::vector<std::int32_t>>{{1, 2, 3}, {4}, {1, 0}}));
    EXPECT_EQ(g.frametimes(), (std::vector<std::int32_t>{16, 0}));
    EXPECT_EQ(g.extraData(), (Strings{"a", ""}));
    EXPECT_EQ(g.fps(), 30.5);
    EXPECT_EQ(g.surfaceWidth(), 2);
    EXPECT_EQ(g.frameCount(), -1);

    // On a second read the 5 is added behind the 16 and 0 from before, while the absent fps goes
    // back to -1. A fresh record is needed where the lists must not add up.
    ASSERT_EQ(readError(g, R"({"frametimes": [5]})"), "");
    EXPECT_EQ(g.frametimes(), (std::vector<std::int32_t>{16, 0, 5}));
    EXPECT_EQ(g.fps(), -1.0);
}

TEST(ResultGroupRead, ChartsFlagsAndConfigurationWhenNullOrMistyped)
{
    tfw::ResultGroup g;
    g.addChart(chartWithId("kept"));
    g.flags() = {"kept"};
    g.setConfiguration("kept");
    // Null charts, flags that are no array and an absent configuration are all passed over, so the
    // three old values remain.
    ASSERT_EQ(readError(g, R"({"results": [], "test_id": "t", "charts": null, "flags": "x"})"), "");
    ASSERT_EQ(g.charts().size(), 1u);
    EXPECT_EQ(g.charts()[0].chartId(), "kept");
    EXPECT_EQ(g.flags(), Strings{"kept"});
    EXPECT_EQ(g.configuration(), "kept");

    // Real arrays do take effect: the empty one clears the charts, and the new flags replace
    // "kept" instead of following it. The null flag becomes an empty string.
    ASSERT_EQ(readError(g, R"({"results": [], "test_id": "t", "charts": [], "flags": ["windowed", null],
                                "configuration": "CUDA device"})"),
              "");
    EXPECT_TRUE(g.charts().empty());
    EXPECT_EQ(g.flags(), (Strings{"windowed", ""}));
    EXPECT_EQ(g.configuration(), "CUDA device");
}

TEST(ResultGroupRead, TestIdComesFromTheFirstResultWhenNotAString)
{
    lx::JsonValue group = groupOf(validResult());
    lx::JsonValue second = validResult();
    second["test_id"] = "other";
    group["results"].push_back(second);
    // The group's own id is null and the two results disagree, so the test can tell that the first
    // one is used.
    group["test_id"] = lx::JsonValue();
    tfw::ResultGroup g;
    ASSERT_EQ(readError(g, group.toString(false)), "");
    EXPECT_EQ(g.testId(), "cu_lumen");
}

// ---- writing

TEST(ResultWrite, KeyOrdersOfResultAndParts)
{
    tfw::Result r;
    // One field that counts is set in each part; otherwise both parts would be empty and their
    // keys missing from the list below.
    r.computeResult().setIterationCount(10);
    r.gfxResult().setFps(60);
    r.gfxResult().extraData() = {"x"};
    r.gfxResult().frametimes() = {16};
    r.gfxResult().cpufreqs() = {{2000}, {}};
    const lx::JsonValue json = r.toJsonValue();
    EXPECT_EQ(keysOf(json), (Strings{"version", "benchmark_version", "test_id", "result_id", "status", "error_string",
                                     "score", "unit", "load_time", "elapsed_time", "measured_time", "compute_result",
                                     "gfx_result", "desc"}));
    EXPECT_EQ(keysOf(json["compute_result"]), (Strings{"configId", "platformId", "deviceId", "iteration_count",
                                                       "device_vendor", "device_name", "device_type", "device_driver"}));
    EXPECT_EQ(keysOf(json["gfx_result"]),
              (Strings{"fps", "frame_count", "egl_config_id", "vendor", "renderer", "graphics_version", "surface_width",
                       "surface_height", "is_vsync_limited", "extra_data", "frametimes", "cpufreqs"}));
    // The empty inner list is written as well, so the entries after such a list would keep their
    // positions.
    EXPECT_EQ(json["gfx_result"]["cpufreqs"], parse("[[2000], []]"));
    // A result whose status was not set is written as FAILED, so success has to be stated
    // explicitly.
    EXPECT_EQ(json["status"], lx::JsonValue("FAILED"));
    EXPECT_EQ(json["version"], lx::JsonValue(3));
    EXPECT_EQ(json["benchmark_version"], lx::JsonValue("1.0.0"));
}

TEST(ResultWrite, EmptyPartsAreWrittenAsAbsent)
{
    tfw::Result r;
    tfw::ComputeResult& compute = r.computeResult();
    // None of the values set here counts as content: the three ids, the vendor and the device type
    // in one part, the two lists and the vsync flag in the other. A part with nothing else is
    // written as absent, and these values are lost.
    compute.setConfigId(1);
    compute.setPlatformId(0);
    compute.setDeviceId(0);
    compute.setDeviceVendor("NVIDIA");
    compute.setDeviceType("GPU");
    r.gfxResult().frametimes() = {16, 17};
    r.gfxResult().cpufreqs() = {{1995}};
    r.gfxResult().setVsyncLimited(true);
    EXPECT_TRUE(compute.isEmpty());
    EXPECT_TRUE(r.gfxResult().isEmpty());
    EXPECT_TRUE(compute.toJsonValue().isNull());
    EXPECT_TRUE(r.gfxResult().toJsonValue().isNull());
    const lx::JsonValue json = r.toJsonValue();
    EXPECT_FALSE(json.has("compute_result"));
    EXPECT_FALSE(json.has("gfx_result"));

    // each field that counts makes the part non-empty
    const auto setters = {
        +[](tfw::Result& x) { x.computeResult().setIterationCount(0); },
        +[](tfw::Result& x) { x.computeResult().setDeviceName("n"); },
        +[](tfw::Result& x) { x.computeResult().setDeviceDriver("d"); },
    };
    for (auto set : setters) {
        // Each setter works on its own copy, so one field cannot hide that another has no effect.
        // Zero is enough for the iteration count to count as set.
        tfw::Result x = r;
        set(x);
        EXPECT_TRUE(x.toJsonValue().has("compute_result"));
    }
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda
    // would have its own type and the list could not be deduced.
    const auto gfxSetters = {
        +[](tfw::GfxResult& g) { g.setFps(0); },           +[](tfw::GfxResult& g) { g.setFrameCount(0); },
        +[](tfw::GfxResult& g) { g.setEglConfigId(0); },   +[](tfw::GfxResult& g) { g.setSurfaceWidth(0); },
        +[](tfw::GfxResult& g) { g.setSurfaceHeight(0); }, +[](tfw::GfxResult& g) { g.setVendor("v"); },
        +[](tfw::GfxResult& g) { g.setRenderer("r"); },    +[](tfw::GfxResult& g) { g.setGraphicsVersion("4.5"); },
        +[](tfw::GfxResult& g) { g.extraData().push_back("e"); },
    };
    for (auto set : gfxSetters) {
        tfw::Result x = r;
        set(x.gfxResult());
        EXPECT_TRUE(x.toJsonValue().has("gfx_result"));
    }
}

TEST(ResultWrite, StatusOutsideTheTableWritesEmptyText)
{
    tfw::Result r;
    // 4 has no name in the table, nor has the -1 below. Such a status is written as an empty
    // string instead of failing, and it is the reader that refuses the text.
    r.setStatus(static_cast<tfw::Result::Status>(4));
    EXPECT_EQ(r.statusString(), "");
    EXPECT_EQ(tfw::Result::statusToString(tfw::Result::CANCELLED), "CANCELLED");
    EXPECT_EQ(tfw::Result::statusToString(static_cast<tfw::Result::Status>(-1)), "");
    tfw::Result back;
    EXPECT_EQ(readError(back, r.toJsonString(false)), "Value of required field is incorrect: 'results[].status'");
}

TEST(ResultGroupWrite, TestIdChartsAndFlags)
{
    tfw::ResultGroup g;
    // test_id, charts and flags are left out while there is nothing to put in them. results is
    // written even when empty, because the reader insists on an array there.
    const lx::JsonValue bare = g.toJsonValue();
    EXPECT_EQ(keysOf(bare), (Strings{"configuration", "results"}));
    EXPECT_TRUE(bare["results"].isArray());

    tfw::Result first;
    first.setTestId("cu_facet_l3");
    tfw::Result second;
    second.setTestId("other");
    g.addResult(first);
    g.addResult(second);
    // The group has no id yet, so the one of the first result is written. The id set below takes
    // precedence over it.
    EXPECT_EQ(g.toJsonValue()["test_id"], lx::JsonValue("cu_facet_l3"));

    g.setTestId("group");
    g.addChart(tfw::Chart());
    g.flags().push_back("f");
    const lx::JsonValue json = g.toJsonValue();
    EXPECT_EQ(keysOf(json), (Strings{"configuration", "results", "test_id", "charts", "flags"}));
    EXPECT_EQ(json["test_id"], lx::JsonValue("group"));
    EXPECT_EQ(json["flags"], parse(R"(["f"])"));
}

TEST(ResultGroupWrite, FullGroupRoundTrip)
{
    const std::string text = fixture("full_result_group.json");
    tfw::ResultGroup g;
    ASSERT_EQ(readError(g, text), "");
    // The row id is not part of the JSON: the comparison below holds although it is set, and the
    // record read back has none.
    g.setRowId(17);

    // the fixture is laid out in the write order
    EXPECT_EQ(g.toJsonValue(), parse(text));

    tfw::ResultGroup back;
    ASSERT_EQ(readError(back, g.toJsonString(false)), "");
    EXPECT_EQ(back.toJsonValue(), g.toJsonValue());
    EXPECT_FALSE(back.rowId().has_value());
    EXPECT_EQ(back.configuration(), "OpenCL Portable Computing Language cpu");
    EXPECT_EQ(back.testId(), "cl_contour_128");
    EXPECT_EQ(back.flags(), (Strings{"windowed", "custom_resolution"}));
    ASSERT_EQ(back.results().size(), 2u);
    const tfw::Result& r = back.results()[0];
    EXPECT_EQ(r.status(), tfw::Result::OK);
    EXPECT_EQ(r.score(), 1234.5);
    EXPECT_EQ(r.benchmarkVersion(), "2.0.2");
    EXPECT_EQ(r.computeResult().iterationCount(), 300);
    EXPECT_EQ(r.computeResult().deviceDriver(), "3.1");
    EXPECT_EQ(r.gfxResult().fps(), 59.5);
    EXPECT_TRUE(r.gfxResult().isVsyncLimited());
    // The empty list in the middle comes back in its place, so the number of samples and their
    // order are kept.
    EXPECT_EQ(r.gfxResult().cpufreqs(), (std::vector<std::vector<std::int32_t>>{{1995, 1995}, {}, {2400}}));
    EXPECT_EQ(r.descriptor().environment().compute().configIndex(), 2);
    EXPECT_EQ(back.results()[1].status(), tfw::Result::CANCELLED);
    EXPECT_EQ(back.results()[1].errorString(), "stopped by the user");
    ASSERT_EQ(back.charts().size(), 2u);
    EXPECT_EQ(back.charts()[0].values()[0].values(), (std::vector<double>{12.5, 12.1, 12.3}));
    EXPECT_EQ(back.charts()[1].sampleAxis(), "Freq. (MHz)");
}

TEST(ResultGroupWrite, RoundTripDifferences)
{
    tfw::ResultGroup g;
    tfw::Result r;
    r.setTestId("cu_swarm_128k");
    // For version 1 the reader does not take the text's benchmark version, so "9.9" comes back as
    // "1.0.0".
    r.setVersion(1);
    r.setBenchmarkVersion("9.9");
    r.setStatus(tfw::Result::OK);
    // A vendor alone does not make the compute part count as non-empty. The part is not written,
    // and the vendor is empty after reading.
    r.computeResult().setDeviceVendor("lost with the empty part");
    g.addResult(r);
    tfw::ResultGroup back;
    ASSERT_EQ(readError(back, g.toJsonString(false)), "");
    // No id was set on the group itself, so this one comes from its result.
    EXPECT_EQ(back.testId(), "cu_swarm_128k");
    ASSERT_EQ(back.results().size(), 1u);
    EXPECT_EQ(back.results()[0].benchmarkVersion(), "1.0.0");
    EXPECT_EQ(back.results()[0].computeResult().deviceVendor(), "");
}

// ---- merging

TEST(ResultGroupMerge, AppendsOnlyUnknownResultAndChartIds)
{
    tfw::ResultGroup mine;
    mine.addResult(resultWithId("B"));
    mine.addChart(chartWithId("fps"));
    tfw::ResultGroup other;
    // "B" is known to both groups and "A" occurs twice in the other one. Ids added during the
    // merge must count as known too, or the second "A" would be appended as well; the two "cpu"
    // charts test the same.
    other.addResult(resultWithId("A"));
    other.addResult(resultWithId("B"));
    other.addResult(resultWithId("A"));
    other.addChart(chartWithId("fps"));
    other.addChart(chartWithId("cpu"));
    other.addChart(chartWithId("cpu"));
    other.setConfiguration("not taken");
    mine.merge(other);
    ASSERT_EQ(mine.results().size(), 2u);
    // What the group already held stays in front, and new entries follow behind it.
    EXPECT_EQ(mine.results()[0].resultId(), "B");
    EXPECT_EQ(mine.results()[1].resultId(), "A");
    ASSERT_EQ(mine.charts().size(), 2u);
    EXPECT_EQ(mine.charts()[1].chartId(), "cpu");
    // Merging takes results and charts; the other group's configuration is not copied, even though
    // this one is empty.
    EXPECT_EQ(mine.configuration(), "");
}
