/*
 * Checks a ListCursor over a small two-column record: which callbacks setRows fires, how positions
 * outside the rows behave, how cells convert, and how long a self-retained cursor lives. The
 * generated rows encode their index in both cells, so a value read back tells which row the cursor
 * stood on. Tests that compare notifications attach the callback after the first fill, so that
 * just the second setRows is recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cursor_recorders.h"
#include "cursors/list_cursor.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

// A two-column row: an integer and a text.
struct Row {
    long long number;
    std::string text;

    static int columnCount() { return 2; }
    static const char* columnName(int column) { return column == 0 ? "number" : column == 1 ? "text" : ""; }
    Variant cell(int column) const
    {
        // The number and the text become cells of their own type. Any other column, negative ones
        // included, gives a Null cell instead of an error, and the conversion tests below rely on
        // that.
        if (column == 0) return Variant(number);
        if (column == 1) return text;
        return Variant();
    }
};

using RowCursor = ListCursor<Row>;

// Row i holds i * 10 and "row" plus i, so rows(3) ends with {20, "row2"}, and rows(0) is empty.
std::vector<Row> rows(int n)
{
    std::vector<Row> out;
    for (int i = 0; i < n; ++i) out.push_back({i * 10, "row" + std::to_string(i)});
    return out;
}

// One case of the notification table: the row count before and after the second setRows, and the
// callbacks expected in between, in order.
struct Install {
    int before;
    int after;
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Install.
void PrintTo(const Install& i, std::ostream* out) { *out << i.before << " rows, then " << i.after; }

class SetRowsNotifications : public ::testing::TestWithParam<Install> {};

TEST_P(SetRowsNotifications, SameCountChangesOtherwiseResets)
{
    auto cursor = std::make_shared<RowCursor>();
    // Filled before the callback is attached, otherwise the events of this first call would be
    // recorded as well.
    cursor->setRows(rows(GetParam().before));
    RecordingCallback model;
    cursor->setCallback(&model);
    cursor->setRows(rows(GetParam().after));
    EXPECT_EQ(model.events, GetParam().events);
    EXPECT_EQ(cursor->getCount(), GetParam().after);
}

// An equal count is announced as a change of the inclusive range 0 to count - 1, so 3 rows give "0
// 2" and no rows give "0 -1". A different count is announced as a reset, without a range.
INSTANTIATE_TEST_SUITE_P(
    Counts, SetRowsNotifications,
    ::testing::Values(Install{3, 3, {"about 0 2", "changed 0 2"}},
                      Install{0, 0, {"about 0 -1", "changed 0 -1"}},
                      Install{3, 2, {"begin", "end"}},
                      Install{0, 4, {"begin", "end"}}));

TEST(ListCursor, SetRowsWithoutCallbackNotifiesNobodyAndKeepsThePosition)
{
    auto cursor = std::make_shared<RowCursor>();
    RecordingCallback model;
    cursor->setCallback(&model);
    cursor->setCallback(nullptr);
    // The cursor is still empty here, so row 2 does not exist yet. The position is stored all the
    // same and becomes a real row once three rows arrive, which is why getLong then reads 20.
    cursor->moveToPosition(2);
    cursor->setRows(rows(3));
    EXPECT_TRUE(model.events.empty());
    EXPECT_EQ(cursor->getPosition(), 2);
    EXPECT_EQ(cursor->getLong(0), 20);
}

TEST(ListCursor, NotificationsSeeTheRowsOfTheirSide)
{
    // The model reads the old rows before the change and the new ones after it.
    struct Reading : CursorCallback {
        // A plain pointer, set before the callback is attached, because both row notifications
        // read through it.
        RowCursor* cursor = nullptr;
        std::vector<long long> seen;
        void rowsAboutToChange(int, int) override { seen.push_back(cursor->getLong(0)); }
        void rowsChanged(int, int) override { seen.push_back(cursor->getLong(0)); }
        void beginReset() override {}
        void endReset() override {}
    } model;
    auto cursor = std::make_shared<RowCursor>();
    cursor->setRows({{1, "old"}});
    model.cursor = cursor.get();
    cursor->setCallback(&model);
    // The count stays at one, so this takes the change path and not the reset path. Nothing moves
    // the cursor, so both reads rely on a new cursor standing on row 0.
    cursor->setRows({{2, "new"}});
    EXPECT_EQ(model.seen, (std::vector<long long>{1, 2}));
}

TEST(ListCursor, MoveToPositionStoresEveryRowButAnswersOnlyForRows)
{
    auto cursor = std::make_shared<RowCursor>();
    cursor->setRows(rows(2));
    EXPECT_TRUE(cursor->moveToPosition(1));
    EXPECT_TRUE(cursor->hasCurrentRow());
    // With two rows, -1 and 2 are the nearest positions outside on either side.
    for (int outside : {-1, 2}) {
        EXPECT_FALSE(cursor->moveToPosition(outside));
        EXPECT_EQ(cursor->getPosition(), outside);
        EXPECT_FALSE(cursor->hasCurrentRow());
        // A missing row throws, unlike a missing column, which reads as Null.
        EXPECT_THROW(cursor->getType(0), std::out_of_range);
        EXPECT_THROW(cursor->getLong(0), std::out_of_range);
        const char* text = nullptr;
        std::size_t length = 0;
        EXPECT_THROW(cursor->getString(1, text, length), std::out_of_range);
    }
}

TEST(ListCursor, EmptyCursorStillAnswersItsColumns)
{
    auto cursor = std::make_shared<RowCursor>();
    EXPECT_EQ(cursor->getCount(), 0);
    EXPECT_EQ(cursor->getColumnCount(), 2);
    EXPECT_STREQ(cursor->getColumnName(1), "text");
    EXPECT_STREQ(cursor->getColumnName(2), "");
    EXPECT_FALSE(cursor->hasCurrentRow());
    // The cursor has no row to stand on, so even the Null test throws instead of answering true.
    EXPECT_THROW(cursor->isNull(0), std::out_of_range);
}

TEST(ListCursor, CellsConvertByOperation)
{
    auto cursor = std::make_shared<RowCursor>();
    // 65537 is 65536 + 1, so the narrowing to 16 bits in getShort leaves 1 while getInt keeps the
    // whole number.
    cursor->setRows({{65537, "hello"}});
    ASSERT_TRUE(cursor->moveToPosition(0));
    EXPECT_EQ(cursor->getType(0), Variant::Integer);
    EXPECT_EQ(cursor->getShort(0), 1);
    EXPECT_EQ(cursor->getInt(0), 65537);
    EXPECT_FLOAT_EQ(cursor->getFloat(0), 65537.0f);
    EXPECT_TRUE(cursor->getBool(1));
    EXPECT_EQ(cursor->getType(1), Variant::String);
    // a column outside the row type reads as a Null cell
    EXPECT_TRUE(cursor->isNull(5));
    EXPECT_EQ(cursor->getType(-1), Variant::Null);
    EXPECT_EQ(cursor->getLong(5), 0);
}

TEST(ListCursor, GetStringReturnsTheBufferAndItsLength)
{
    auto cursor = std::make_shared<RowCursor>();
    cursor->setRows({{-42, "hello"}});
    cursor->moveToPosition(0);
    const char* text = nullptr;
    // Starts at a wrong value, so the checks hold only if getString writes the length itself.
    std::size_t length = 99;
    // The integer is turned into text first, and that text has to outlive the call because the
    // next line reads it through the returned pointer.
    EXPECT_EQ(cursor->getString(0, text, length), 3u);
    EXPECT_EQ(std::string(text, length), "-42");
    EXPECT_EQ(cursor->getString(1, text, length), 5u);
    EXPECT_STREQ(text, "hello");
    // A Null cell yields a valid pointer to an empty text, not a null pointer.
    EXPECT_EQ(cursor->getString(7, text, length), 0u);
    EXPECT_STREQ(text, "");
}

TEST(ListCursor, RetainSelfKeepsTheCursorUntilClose)
{
    // Observes the cursor without owning it, so it expires as soon as the last owner lets go.
    std::weak_ptr<RowCursor> watch;
    Cursor* raw = nullptr;
    {
        auto cursor = std::make_shared<RowCursor>();
        watch = cursor;
        raw = cursor->retainSelf();
        EXPECT_EQ(raw, static_cast<Cursor*>(cursor.get()));
    }
    ASSERT_FALSE(watch.expired());
    // The local shared_ptr is gone by now, so the cursor's hold on itself is the last one. Closing
    // drops it and destroys the object, after which raw must not be used.
    raw->close();
    EXPECT_TRUE(watch.expired());
}

TEST(ListCursor, RetainSelfNeedsASharedOwner)
{
    // Lives on the stack, so no shared_ptr owns it and there is no ownership to share.
    RowCursor cursor;
    EXPECT_THROW(cursor.retainSelf(), std::bad_weak_ptr);
}

}  // namespace
