/*
 * Checks how ResultCursor lays a result group out as rows of four columns: id, title, major and
 * minor. The helper rows() walks the whole cursor and turns each row into one line of text, so a
 * test compares the complete table at once. Further tests read single cells by type, move outside
 * the rows, and follow the callback and the lifetime of a retained cursor. Most of them start from
 * the same sample group, which gives eight rows.
 */
#include "database/result_cursor.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lx/format.h"

using namespace bsvc;

namespace {

// Keeps the order of the calls, so a test sees both that a begin is paired with its end and that
// no row-change call slips in.
class ResetRecorder : public CursorCallback {
public:
    void rowsAboutToChange(int, int) override { events.push_back("about"); }
    void rowsChanged(int, int) override { events.push_back("changed"); }
    void beginReset() override { events.push_back("begin"); }
    void endReset() override { events.push_back("end"); }
    std::vector<std::string> events;
};

std::string cellText(Cursor& cursor, int column)
{
    // The preset null and zero are what a getString that set nothing would leave, and they still
    // make an empty string.
    const char* text = nullptr;
    std::size_t length = 0;
    cursor.getString(column, text, length);
    return std::string(text, length);
}

// Each row as "_id|title|major|minor" with null cells written as "~".
std::vector<std::string> rows(Cursor& cursor)
{
    std::vector<std::string> out;
    for (int row = 0; row < cursor.getCount(); ++row) {
        EXPECT_TRUE(cursor.moveToPosition(row));
        std::string line;
        for (int column = 0; column < 4; ++column) {
            if (column) line += "|";
            // Null is asked for first, so that "~" and an empty text stay apart: the empty
            // cursor's version row has an empty major but a null minor.
            line += cursor.isNull(column) ? "~" : cellText(cursor, column);
        }
        out.push_back(line);
    }
    return out;
}

tfw::ResultGroup twoResultsOneFlagThreeCharts()
{
    tfw::ResultGroup group;
    for (const char* id : {"cl_flow", "cl_flow_aux"}) {
        tfw::Result result;
        result.setResultId(id);
        result.setStatus(tfw::Result::OK);
        // id[7] is the terminating zero of "cl_flow" but the "_" of "cl_flow_aux", so the first
        // result gets 1234.5678 and the second 0.5. The version and renderer below are chosen the
        // same way; their differing values show that the header rows take them from the first
        // result.
        result.setScore(id[7] ? 0.5 : 1234.5678);
        result.setUnit("MPixels/s");
        result.setBenchmarkVersion(id[7] ? "9.9.9" : "2.0.1");
        result.gfxResult().setRenderer(id[7] ? "other" : "llvmpipe");
        group.addResult(result);
    }
    group.flags().push_back("throttled");
    for (const char* id : {"fps", "cpu", "temp"}) {
        tfw::Chart chart;
        chart.setChartId(id);
        group.addChart(chart);
    }
    return group;
}

}  // namespace

TEST(ResultCursor, EmptyCursorHasTheTwoHeaderRows)
{
    auto cursor = std::make_shared<ResultCursor>();
    EXPECT_EQ(cursor->getColumnCount(), 4);
    // With no result to take them from, version and renderer are empty texts rather than nulls.
    EXPECT_EQ(rows(*cursor), (std::vector<std::string>{"0|Benchmark version||~", "1|Renderer||~"}));
}

TEST(ResultCursor, RowsAreResultsHeadersFlagsThenCharts)
{
    auto cursor = std::make_shared<ResultCursor>();
    cursor->setGroup(twoResultsOneFlagThreeCharts());
    // The expected score comes from the formatter itself, so the test fixes the four passed to it
    // but not the look of the number.
    const std::string score = lx::formatNumberMetric(1234.5678, 4);
    EXPECT_EQ(rows(*cursor), (std::vector<std::string>{
                                 "0|cl_flow|" + score + "|MPixels/s",
                                 "1|cl_flow_aux|" + lx::formatNumberMetric(0.5, 4) + "|MPixels/s",
                                 "2|Benchmark version|2.0.1|~",
                                 "3|Renderer|llvmpipe|~",
                                 "4|*|throttled|~",
                                 "5|fps|~|~",
                                 "6|cpu|~|~",
                                 "7|temp|~|~",
                             }));

    ASSERT_TRUE(cursor->moveToPosition(0));
    // On a result row that passed, the id column reports type 1, the score 2 and the unit 3.
    EXPECT_EQ(cursor->getType(0), 1);
    EXPECT_EQ(cursor->getType(2), 2);
    EXPECT_EQ(cursor->getType(3), 3);
    // The cell shows formatted text, yet getDouble gives the unrounded score and getInt cuts it to
    // 1234.
    EXPECT_DOUBLE_EQ(cursor->getDouble(2), 1234.5678);
    EXPECT_EQ(cursor->getInt(2), 1234);
    // Columns run from 0 to 3, so 4 and -1 are the nearest ones outside and read as null.
    EXPECT_TRUE(cursor->isNull(4));
    EXPECT_TRUE(cursor->isNull(-1));
}

// For a result that did not pass, major holds the status and minor the reason in place of score
// and unit. INCOMPATIBLE is shown as STATUS_FAILED too, so only the reason tells it from a
// failure.
TEST(ResultCursor, AResultThatDidNotPassShowsItsStatusAndTheStoredReason)
{
    struct Case {
        const char* name;
        tfw::Result::Status status;
        const char* reason;
        const char* row;
    } cases[] = {
        {"failed", tfw::Result::FAILED, "STATUS_CANNOT_CREATE_TEST", "0|cl_flow|STATUS_FAILED|STATUS_CANNOT_CREATE_TEST"},
        {"incompatible", tfw::Result::INCOMPATIBLE, "STATUS_OCL10", "0|cl_flow|STATUS_FAILED|STATUS_OCL10"},
        {"cancelled", tfw::Result::CANCELLED, "Test cancelled", "0|cl_flow|STATUS_CANCELLED|Test cancelled"},
    };
    for (const Case& c : cases) {
        tfw::ResultGroup group = twoResultsOneFlagThreeCharts();
        // Only the first result changes; row 0 alone is compared.
        group.results()[0].setStatus(c.status);
        group.results()[0].setErrorString(c.reason);
        auto cursor = std::make_shared<ResultCursor>();
        cursor->setGroup(group);
        EXPECT_EQ(rows(*cursor).at(0), c.row) << c.name;
        ASSERT_TRUE(cursor->moveToPosition(0));
        EXPECT_EQ(cursor->getType(2), 3) << c.name << ": a text, not a score";
    }
}

TEST(ResultCursor, PositionsOutsideTheRowsReadAsNull)
{
    auto cursor = std::make_shared<ResultCursor>();
    cursor->setGroup(twoResultsOneFlagThreeCharts());
    // The sample has rows 0 to 7, so 8 is the first position past the end.
    for (int row : {-1, 8, 100}) {
        EXPECT_FALSE(cursor->moveToPosition(row));
        // A failed move still takes the position over, so the cursor stands outside the rows and
        // does not stay on the old one.
        EXPECT_EQ(cursor->getPosition(), row);
        for (int column = 0; column < 4; ++column) EXPECT_TRUE(cursor->isNull(column)) << row << "," << column;
        EXPECT_EQ(cellText(*cursor, 1), "");
    }
}

TEST(ResultCursor, ColumnNames)
{
    ResultCursor cursor;
    const std::vector<std::string> names{"_id", "title", "major", "minor", "", ""};
    // Columns 4 and 5 have no name and give an empty string, not a null pointer.
    for (int column = 0; column < 6; ++column) EXPECT_EQ(cursor.getColumnName(column), names[column]);
    EXPECT_STREQ(cursor.getColumnName(-1), "");
}

// Setting an equal group again resets as well: the cursor is not expected to compare the groups or
// to report single rows.
TEST(ResultCursor, SetGroupIsAlwaysAReset)
{
    auto cursor = std::make_shared<ResultCursor>();
    ResetRecorder recorder;
    cursor->setCallback(&recorder);
    cursor->setGroup(twoResultsOneFlagThreeCharts());
    cursor->setGroup(twoResultsOneFlagThreeCharts());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end", "begin", "end"}));
    // With the callback removed the next setGroup must notify nobody, so the count stays at four
    // events.
    cursor->setCallback(nullptr);
    cursor->setGroup(tfw::ResultGroup());
    EXPECT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(cursor->getCount(), 2);
}

// retain hands out a raw pointer and keeps the cursor alive without the caller's shared_ptr, until
// close lets it go. After close the pointer must not be used.
TEST(ResultCursor, RetainKeepsTheCursorUntilClose)
{
    std::weak_ptr<ResultCursor> watch;
    Cursor* handed = nullptr;
    {
        auto cursor = std::make_shared<ResultCursor>();
        watch = cursor;
        handed = cursor->retain();
        EXPECT_EQ(handed, cursor.get());
    }
    EXPECT_FALSE(watch.expired());
    handed->close();
    EXPECT_TRUE(watch.expired());
}
