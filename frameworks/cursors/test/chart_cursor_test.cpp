/*
 * Tests the chart cursor on a small temperature chart with a domain and two series, which makes
 * three rows. The tests cover the row and column layout, the byte format of the data column, ids,
 * positions outside the chart, the reset notices and the cursor's ownership of itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cursor_recorders.h"
#include "cursors/chart_cursor.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

tfw::Samples series(const std::string& name, std::vector<double> values)
{
    tfw::Samples s;
    s.setName(name);
    s.values() = std::move(values);
    return s;
}

tfw::Chart temperatureChart()
{
    tfw::Chart chart;
    chart.setChartId("temperature");
    chart.setDomainAxis("seconds");
    chart.setSampleAxis("celsius");
    chart.domain() = series("seconds", {0.0, 1.0, 2.0});
    // The fraction, the negative and the huge value put different bits into sign, exponent and
    // mantissa.
    chart.values().push_back(series("gpu", {40.5, -1.25, 1e300}));
    // A series may be shorter than the domain; its data then has just its own samples.
    chart.values().push_back(series("cpu", {30.0}));
    return chart;
}

std::string text(ChartCursor& cursor, int column)
{
    const char* t = nullptr;
    std::size_t length = 0;
    cursor.getString(column, t, length);
    // Built with the length because the data column contains zero bytes, which would end a C
    // string early. Copying at once also matters, as the next getString replaces the buffer.
    return std::string(t, length);
}

TEST(ChartCursor, RowZeroIsTheDomainAndFurtherRowsTheSeries)
{
    auto cursor = std::make_shared<ChartCursor>();
    cursor->setChart(temperatureChart());
    EXPECT_EQ(cursor->getCount(), 3);
    EXPECT_EQ(cursor->getColumnCount(), 5);
    const char* names[] = {"_id", "title", "data", "metric", "unit"};
    for (int c = 0; c < 5; ++c) EXPECT_STREQ(cursor->getColumnName(c), names[c]);
    // A column past the end has an empty name and is not an error.
    EXPECT_STREQ(cursor->getColumnName(5), "");

    ASSERT_TRUE(cursor->moveToPosition(0));
    EXPECT_EQ(text(*cursor, 1), "seconds");
    EXPECT_EQ(text(*cursor, 3), "seconds");
    ASSERT_TRUE(cursor->moveToPosition(1));
    EXPECT_EQ(text(*cursor, 1), "gpu");
    // Series rows take their metric from the sample axis, while the domain row above gives the
    // domain's name.
    EXPECT_EQ(text(*cursor, 3), "celsius");
    EXPECT_EQ(cursor->getType(2), Variant::Blob);
    ASSERT_TRUE(cursor->moveToPosition(2));
    EXPECT_EQ(text(*cursor, 1), "cpu");
    // One sample makes 8 bytes.
    EXPECT_EQ(text(*cursor, 2).size(), 8u);
}

TEST(ChartCursor, DataIsLittleEndianDoubles)
{
    auto cursor = std::make_shared<ChartCursor>();
    cursor->setChart(temperatureChart());
    cursor->moveToPosition(1);
    std::string bytes = text(*cursor, 2);
    ASSERT_EQ(bytes.size(), 24u);
    // 40.5 is 0x4044400000000000: lowest byte first
    const unsigned char expected[8] = {0, 0, 0, 0, 0, 0x40, 0x44, 0x40};
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected, 8));
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint64_t bits = 0;
        // Rebuilds the number from the highest byte down, so the check does not depend on the
        // host's byte order.
        for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(bytes[i * 8 + b]);
        double value;
        std::memcpy(&value, &bits, 8);
        // Exact equality is right here, since the bits are carried over without arithmetic.
        EXPECT_EQ(value, temperatureChart().values()[0].values()[i]);
    }
}

TEST(ChartCursor, DefaultChartHasOneEmptyRow)
{
    auto cursor = std::make_shared<ChartCursor>();
    // The domain row exists even without series: 0 + 1.
    EXPECT_EQ(cursor->getCount(), 1);
    ASSERT_TRUE(cursor->moveToPosition(0));
    EXPECT_EQ(text(*cursor, 2), "");
    // No samples give a Blob of length zero, which is not the same as the null cell of the unit
    // column.
    EXPECT_EQ(cursor->getType(2), Variant::Blob);
    EXPECT_EQ(text(*cursor, 1), "");
    EXPECT_EQ(text(*cursor, 3), "");
    EXPECT_TRUE(cursor->isNull(4));
    EXPECT_EQ(text(*cursor, 4), "");
    // An unknown column on a valid row reads as null; only a bad row throws.
    EXPECT_TRUE(cursor->isNull(-1));
}

TEST(ChartCursor, UnitIsNullOnEveryRow)
{
    auto cursor = std::make_shared<ChartCursor>();
    cursor->setChart(temperatureChart());
    // The loop ends when moving to row 3 returns false.
    for (int row = 0; cursor->moveToPosition(row); ++row) EXPECT_TRUE(cursor->isNull(4)) << row;
}

TEST(ChartCursor, IdsNameDistinctSeries)
{
    auto cursor = std::make_shared<ChartCursor>();
    cursor->setChart(temperatureChart());
    cursor->moveToPosition(0);
    std::int64_t domain = cursor->getLong(0);
    cursor->moveToPosition(1);
    std::int64_t first = cursor->getLong(0);
    cursor->moveToPosition(2);
    EXPECT_NE(domain, first);
    EXPECT_NE(first, cursor->getLong(0));
    // A real series must not get 0 as its id.
    EXPECT_NE(domain, 0);
}

TEST(ChartCursor, RowsOutsideTheChartThrow)
{
    auto cursor = std::make_shared<ChartCursor>();
    cursor->setChart(temperatureChart());
    // These are the nearest positions beyond either end of the three rows.
    for (int row : {-1, 3}) {
        // The failed move still stores the row, which is why the reads below throw instead of
        // using an earlier row.
        EXPECT_FALSE(cursor->moveToPosition(row));
        EXPECT_THROW(cursor->cell(1), std::out_of_range);
        EXPECT_THROW(cursor->getBool(1), std::out_of_range);
    }
}

TEST(ChartCursor, SetChartAlwaysResetsAndKeepsThePosition)
{
    auto cursor = std::make_shared<ChartCursor>();
    cursor->setChart(temperatureChart());
    RecordingCallback model;
    // Set after the first chart, so only the second setChart is recorded.
    cursor->setCallback(&model);
    cursor->moveToPosition(2);
    cursor->setChart(temperatureChart());  // same row count
    EXPECT_EQ(model.events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(cursor->getPosition(), 2);
}

TEST(ChartCursor, RetainSelfAndClose)
{
    auto cursor = std::make_shared<ChartCursor>();
    std::weak_ptr<ChartCursor> watch = cursor;
    Cursor* raw = cursor->retainSelf();
    // From here the reference taken by retainSelf is the only one left.
    cursor.reset();
    ASSERT_FALSE(watch.expired());
    // Closing gives up that reference and destroys the cursor, so raw must not be used afterwards.
    raw->close();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
