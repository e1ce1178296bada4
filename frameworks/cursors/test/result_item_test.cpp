/*
 * Checks the records behind result lists, comparisons and duels, from the texts shown for a stored
 * result to the keys that match tests with each other. A ResultItem combines its test description
 * with a group of stored results, and its two indexes select the variant and the result that the
 * row shows. A DuelItem takes its title, icon, unit and id from such an item and gets its scores
 * separately. Most checks read through OneRow, so the column names are tested along with the
 * values.
 */
#include <gtest/gtest.h>

#include "cursors/compare_result.h"
#include "cursors/duel_item.h"
#include "cursors/result_item.h"
#include "row_reading.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

ResultInfo result(const std::string& postfix, const std::string& unit) { return ResultInfo{postfix, unit}; }

// The base item has one variant and one result, both with an empty postfix, so its title is just
// the test name. Its group holds no stored result, so each test adds what it needs.
ResultItem dermis()
{
    ResultItem item;
    item.test_name = "cl_dermis";
    item.test_base = "dermis";
    item.api_prefix = "cl_";
    item.group_name = "hqcgi_rendering";
    item.variant_postfixes = {""};
    item.results = {result("", "MPixels/s")};
    item.imagesFolder = "/img";
    return item;
}

// The score sits on the result itself, while the frame rate goes into its nested graphics part.
tfw::Result stored(tfw::Result::Status status, double score, double fps, const std::string& error = "")
{
    tfw::Result r;
    r.setStatus(status);
    r.setScore(score);
    r.gfxResult().setFps(fps);
    r.setErrorString(error);
    return r;
}

// One table row: the stored result and the group settings first, then the status, major and minor
// cells they should produce.
struct Texts {
    // Becomes part of the test name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* label;
    tfw::Result::Status status;
    double score;
    // A negative value means there is no frame rate to show, while zero is shown as "(0 Fps)".
    double fps;
    const char* error;
    const char* configuration;
    bool flagged;
    // 1 stands for a passed result, 2 for a failed or incompatible one and 3 for a cancelled one.
    // A row without a stored result has 0, as tested further down.
    int expectedStatus;
    const char* major;
    const char* minor;
};

void PrintTo(const Texts& t, std::ostream* out) { *out << t.label; }

class ResultTexts : public ::testing::TestWithParam<Texts> {};

TEST_P(ResultTexts, MajorMinorAndStatus)
{
    const Texts& t = GetParam();
    ResultItem item = dermis();
    item.group.addResult(stored(t.status, t.score, t.fps, t.error));
    item.group.setConfiguration(t.configuration);
    // A flag puts an asterisk after the score of a passed row. The cancelled case is flagged too
    // and shows none, since its major text is a status and not a score.
    if (t.flagged) item.group.flags().push_back("cheated");
    OneRow<ResultItem> row(item);
    EXPECT_EQ(row.integer("status"), t.expectedStatus);
    EXPECT_EQ(row.text("major"), t.major);
    EXPECT_EQ(row.text("minor"), t.minor);
}

// Scores have six significant digits, so 1234.5678 becomes 1234.57, and exponents have at least
// three digits, as in 1e+006. For passed rows the minor text joins frame rate and configuration
// with a line break and drops whichever is missing. Failed rows show the error there instead of
// the configuration, except that "Results_NA" is left blank, and the cancelled row shows nothing
// although it has an error and a configuration.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultTexts,
    ::testing::Values(
        Texts{"passed", tfw::Result::OK, 42, 59.5, "", "GPU 1", false, 1, "42 MPixels/s", "(59.5 Fps)\nGPU 1"},
        Texts{"six_digits_flagged", tfw::Result::OK, 1234.5678, -1, "", "", true, 1, "1234.57 MPixels/s*", ""},
        Texts{"msvc_exponent", tfw::Result::OK, 1000000, 0, "", "", false, 1, "1e+006 MPixels/s", "(0 Fps)"},
        Texts{"small_exponent", tfw::Result::OK, 0.00001, 1e-5, "", "", false, 1, "1e-005 MPixels/s",
              "(1e-005 Fps)"},
        Texts{"configuration_only", tfw::Result::OK, 3, -2, "", "cfg", false, 1, "3 MPixels/s", "cfg"},
        Texts{"failed", tfw::Result::FAILED, 0, 60, "FILE_OPEN_FAILED", "cfg", false, 2, "STATUS_FAILED",
              "FILE_OPEN_FAILED"},
        Texts{"failed_na", tfw::Result::FAILED, 0, 60, "Results_NA", "cfg", false, 2, "STATUS_FAILED", ""},
        Texts{"incompatible", tfw::Result::INCOMPATIBLE, 0, 0, "CL_NOT_FOUND", "", false, 2, "STATUS_FAILED",
              "CL_NOT_FOUND"},
        Texts{"cancelled", tfw::Result::CANCELLED, 5, 30, "CANCELLED", "cfg", true, 3, "STATUS_CANCELLED", ""}),
    [](const ::testing::TestParamInfo<Texts>& info) { return std::string(info.param.label); });

TEST(ResultItem, Columns)
{
    EXPECT_EQ(columnNames<ResultItem>(),
              (std::vector<std::string>{"_id", "title", "description", "major", "minor", "icon", "testId", "group",
                                        "variantOf", "variantName", "status", "primaryScore", "primaryUnit",
                                        "secondaryScore", "secondaryUnit"}));
    // The fifteen columns end at index 14, so 15 is the first one outside. It has an empty name
    // and a Null cell.
    EXPECT_STREQ(ResultItem::columnName(15), "");
    EXPECT_EQ(dermis().cell(15).type, Variant::Null);
}

TEST(ResultItem, PassedRowCells)
{
    ResultItem item = dermis();
    item.group.addResult(stored(tfw::Result::OK, 812.26, 24.0));
    // The "_id" cell comes from the group, not from the single result.
    item.group.setRowId(77);
    OneRow<ResultItem> row(item);
    EXPECT_EQ(row.integer("_id"), 77);
    EXPECT_EQ(row.text("title"), "cl_dermis");
    EXPECT_EQ(row.text("description"), "cl_dermis_desc");
    EXPECT_EQ(row.text("icon"), "/img/cl_dermis.png");
    EXPECT_EQ(row.text("group"), "hqcgi_rendering");
    EXPECT_EQ(row.type("primaryScore"), Variant::Double);
    // Reading as a number gives the stored value in full, whereas reading the same cell as text
    // rounds it to four significant digits, 812.26 to "812.3".
    EXPECT_DOUBLE_EQ(row.real("primaryScore"), 812.26);
    EXPECT_EQ(row.text("primaryScore"), "812.3");  // cells show doubles through the metric formatter
    EXPECT_EQ(row.text("primaryUnit"), "MPixels/s");
    EXPECT_DOUBLE_EQ(row.real("secondaryScore"), 24.0);
    EXPECT_EQ(row.text("secondaryUnit"), "Fps");
}

TEST(ResultItem, WithoutAResultAtItsIndex)
{
    ResultItem item = dermis();
    // The item now describes two results and selects the second, but the group stores one, so the
    // selected result has a description and no data.
    item.results.push_back(result("_b", "Frames/s"));
    item.resultIndex = 1;
    item.group.addResult(stored(tfw::Result::OK, 10, 10));  // only result 0 is stored
    OneRow<ResultItem> row(item);
    EXPECT_EQ(row.integer("status"), 0);
    // The missing result is reported in the major text, while the minor text stays empty.
    EXPECT_EQ(row.text("major"), "Results_NA");
    EXPECT_EQ(row.text("minor"), "");
    // Missing scores read as zero, so the status is what tells this row from a real score of zero.
    EXPECT_DOUBLE_EQ(row.real("primaryScore"), 0.0);
    EXPECT_DOUBLE_EQ(row.real("secondaryScore"), 0.0);
    // Unit, title and icon come from the description of the result, so they are right even without
    // stored data.
    EXPECT_EQ(row.text("primaryUnit"), "Frames/s");
    EXPECT_EQ(row.text("title"), "cl_dermis_b");
    EXPECT_EQ(row.text("icon"), "/img/cl_dermis_b.png");
    EXPECT_EQ(row.integer("_id"), -1);  // no stored row
    EXPECT_EQ(item.errorText(), "Results_NA");
}

TEST(ResultItem, VariantsAndResultsNameTheRowsDifferently)
{
    ResultItem item = dermis();
    // With both indexes at 1 the postfixes are "_2cam" and "_b". The title takes both, testId
    // leaves out the result postfix, and variantOf leaves out the variant postfix so that variants
    // of one test share it.
    item.variant_postfixes = {"_1cam", "_2cam"};
    item.results = {result("_a", "MPixels/s"), result("_b", "Frames/s")};
    item.variantIndex = 1;
    item.resultIndex = 1;
    OneRow<ResultItem> row(item);
    EXPECT_EQ(row.text("title"), "cl_dermis_2cam_b");
    EXPECT_EQ(row.text("testId"), "cl_dermis_2cam");
    EXPECT_EQ(row.text("variantOf"), "cl_dermis_b");
    EXPECT_EQ(row.text("variantName"), "_2cam");
    EXPECT_EQ(item.testBase(), "dermis");
}

TEST(ResultItem, OutOfRangeResultIndexHasNoPostfixOrUnit)
{
    ResultItem item = dermis();
    // The item describes one result, so 3 is past the end. The lookups give empty texts instead of
    // throwing, and the title falls back to the name without a postfix.
    item.resultIndex = 3;
    EXPECT_EQ(item.resultPostfix(), "");
    EXPECT_EQ(item.primaryUnit(), "");
    EXPECT_EQ(item.title(), "cl_dermis");
}

TEST(CompareResult, TestIdAndDuelKey)
{
    // The inputs are the optional variant and sub-type, followed by the two keys they should lead
    // to.
    struct Case {
        const char* variant;
        const char* subType;
        const char* testId;
        const char* duelKey;
    };
    // Empty parts are skipped along with their underscore. With "off" and "b" the test id is api,
    // base and variant, "cl_dermis_off", and the duel key is base, variant and sub-type,
    // "dermis_off_b". The duel key has no api, so equal tests run on different APIs share it.
    for (const Case& c : {Case{"", "", "cl_dermis", "dermis"}, Case{"", "b", "cl_dermis", "dermis_b"},
                          Case{"off", "", "cl_dermis_off", "dermis_off"},
                          Case{"off", "b", "cl_dermis_off", "dermis_off_b"}}) {
        CompareResult row;
        row.api = "cl";
        row.testBase = "dermis";
        row.variant = c.variant;
        row.subType = c.subType;
        EXPECT_EQ(row.testId(), c.testId);
        EXPECT_EQ(row.duelKey(), c.duelKey);
    }
}

TEST(CompareResult, OnIsStoredEmpty)
{
    CompareResult row;
    // "on" is the default variant and is stored as an empty text, so the keys built from it carry
    // no suffix.
    row.setVariant("on");
    EXPECT_EQ(row.variant, "");
    row.setVariant("off");
    EXPECT_EQ(row.variant, "off");
}

TEST(CompareResult, Cells)
{
    EXPECT_EQ(columnNames<CompareResult>(),
              (std::vector<std::string>{"_id", "title", "icon", "api", "testId", "maxScore", "primaryScore",
                                        "primaryUnit", "secondaryScore", "secondaryUnit"}));
    CompareResult c;
    c.id = 9;
    c.title = "Device X";
    c.icon = "/sync/image/device/x.png";
    c.api = "cu";
    c.testBase = "swarm";
    c.maxScore = 900;
    // A whole number here still becomes a double cell, as the type check below shows.
    c.primaryScore = 450;
    c.primaryUnit = "Msample/s";
    c.secondaryScore = 60;
    c.secondaryUnit = "Fps";
    OneRow<CompareResult> row(c);
    EXPECT_EQ(row.integer("_id"), 9);
    EXPECT_EQ(row.text("title"), "Device X");
    EXPECT_EQ(row.text("icon"), "/sync/image/device/x.png");
    EXPECT_EQ(row.text("api"), "cu");
    EXPECT_EQ(row.text("testId"), "cu_swarm");
    EXPECT_DOUBLE_EQ(row.real("maxScore"), 900);
    EXPECT_DOUBLE_EQ(row.real("primaryScore"), 450);
    EXPECT_EQ(row.type("primaryScore"), Variant::Double);
    EXPECT_EQ(row.text("primaryUnit"), "Msample/s");
    EXPECT_DOUBLE_EQ(row.real("secondaryScore"), 60);
    EXPECT_EQ(row.text("secondaryUnit"), "Fps");
    // The ten columns end at index 9.
    EXPECT_TRUE(row.cursor().isNull(10));
}

TEST(DuelItem, BuiltFromAResultItem)
{
    ResultItem item = dermis();
    item.results = {result("_a", "MPixels/s")};
    item.group.setRowId(5);
    // The negative first score stands for a missing one and turns into a Null cell, while 812.0
    // stays a double. The group needs no stored result, because the scores are passed in.
    DuelItem duel(item, -1.0, 812.0);
    EXPECT_EQ(duel.id, 5);
    EXPECT_EQ(duel.title, "cl_dermis_a");
    EXPECT_EQ(duel.icon, "/img/cl_dermis_a.png");
    EXPECT_EQ(duel.unit, "MPixels/s");
    EXPECT_EQ(columnNames<DuelItem>(), (std::vector<std::string>{"_id", "title", "icon", "unit", "scoreA", "scoreB"}));
    OneRow<DuelItem> row(duel);
    EXPECT_EQ(row.type("scoreA"), Variant::Null);
    EXPECT_EQ(row.type("scoreB"), Variant::Double);
    EXPECT_DOUBLE_EQ(row.real("scoreB"), 812.0);
    EXPECT_EQ(row.integer("_id"), 5);
    EXPECT_EQ(row.text("title"), "cl_dermis_a");
    EXPECT_EQ(row.text("unit"), "MPixels/s");
}

TEST(DuelItem, ZeroIsAScoreAndDefaultsHaveNone)
{
    DuelItem duel;
    EXPECT_EQ(duel.id, -1);
    // Cells 4 and 5 are scoreA and scoreB. Both start out missing.
    EXPECT_EQ(duel.cell(4).type, Variant::Null);
    EXPECT_EQ(duel.cell(5).type, Variant::Null);
    // Zero must count as a score, so a missing one cannot be detected by testing for zero.
    duel.scoreB = 0.0;
    EXPECT_EQ(duel.cell(5).type, Variant::Double);
    EXPECT_EQ(duel.cell(5).real, 0.0);
}

}  // namespace
