/*
 * Checks the rows, header data and signals of GroupProxyModel over a plain CursorListModel, and
 * edits over a TestListModel. Most cases attach the proxy first and fill the source afterwards,
 * since the resulting reset is what makes the proxy build its rows. They then compare the layout
 * through shape(), or read single rows whose numbers include the headers. Later setRows() calls
 * show when the proxy resets and when it only announces changed data.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "foundation/group_proxy_model.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/rows.h"

using namespace bsvc;

namespace {

constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// One proxy row as (is header, source row).
using Shape = std::vector<std::pair<bool, int>>;

class GroupProxyModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Header texts are translated, so the language is fixed before any is compared.
        gui_test::selectEnglish();
        proxy.setSourceModel(&source);
    }

    // Reads the layout through the public interface only. A header maps to the first test of its
    // run, so it shows the same source row as the row after it.
    Shape shape() const
    {
        Shape rows;
        for (int row = 0; row < proxy.rowCount(); ++row)
            rows.emplace_back(proxy.index(row, 0).data(GroupRowRole).toBool(),
                              proxy.mapToSource(proxy.index(row, 0)).row());
        return rows;
    }

    // Declared before proxy, which holds a plain pointer to it, so that it is destroyed later.
    CursorListModel source;
    GroupProxyModel proxy;
    QAbstractItemModelTester tester{&proxy, kFatal};
};

}  // namespace

TEST_F(GroupProxyModelTest, PutsAHeaderBeforeEveryRunOfAGroup)
{
    // Four tests in three runs make seven rows. The last A does not join the first run, because
    // only neighbouring tests are compared.
    source.setCursor(cursorOf<TestItem>({testItem("cl_a", "A"), testItem("cl_b", "A"), testItem("cl_c", "B"),
                                         testItem("cl_d", "A")}));
    EXPECT_EQ(shape(), (Shape{{true, 0}, {false, 0}, {false, 1}, {true, 2}, {false, 2}, {true, 3}, {false, 3}}));
    EXPECT_EQ(proxy.index(3, 0).data(GroupRole).toString(), "B");
    EXPECT_EQ(proxy.index(4, 0).data(Qt::DisplayRole).toString(), "cl_c");
}

TEST_F(GroupProxyModelTest, ShowsTheTranslatedGroupName)
{
    source.setCursor(cursorOf<TestItem>({testItem("cl_swell", "game_effects"), testItem("cl_x", "no_such_group")}));
    EXPECT_EQ(proxy.index(0, 0).data(Qt::DisplayRole).toString(), "Game effects");
    EXPECT_EQ(proxy.index(0, 0).data(GroupRole).toString(), "game_effects");
    // Row 2 is the second header, and a name without a translation is shown as it is.
    EXPECT_EQ(proxy.index(2, 0).data(Qt::DisplayRole).toString(), "no_such_group");
    // A header answers only display, check state and the two group roles.
    EXPECT_FALSE(proxy.index(0, 0).data(Qt::ToolTipRole).isValid());
}

// The grouping starts from this very text, so no change of group is seen until B arrives.
TEST_F(GroupProxyModelTest, AFirstGroupCalledXXXHasNoHeader)
{
    source.setCursor(cursorOf<TestItem>({testItem("cl_a", "XXX"), testItem("cl_b", "XXX"), testItem("cl_c", "B")}));
    EXPECT_EQ(shape(), (Shape{{false, 0}, {false, 1}, {true, 2}, {false, 2}}));
}

// Without a group column each row gives an invalid value. The first differs from the start text
// and opens a header; the second equals the first and stays under it.
TEST_F(GroupProxyModelTest, RowsWithoutAGroupShareOneHeader)
{
    TextRow::names() = {"title", "major"};
    source.setCursor(cursorOf<TextRow>({{{"a", "1"}}, {{"b", "2"}}}));
    EXPECT_EQ(shape(), (Shape{{true, 0}, {false, 0}, {false, 1}}));
    EXPECT_EQ(proxy.index(0, 0).data(Qt::DisplayRole).toString(), "");
}

TEST_F(GroupProxyModelTest, SummarisesTheCheckMarksOfEachGroup)
{
    source.setCursor(cursorOf<TestItem>({
        testItem("cl_a0", "A"), testItem("cl_a1", "A"), testItem("cl_a2", "A"),
        testItem("cl_b0", "B", true), testItem("cl_b1", "B"), testItem("cl_b2", "B"),
        testItem("cl_c0", "C", true), testItem("cl_c1", "C", true), testItem("cl_c2", "C", true),
    }));
    // Each group takes four rows, so the headers are rows 0, 4 and 8, with none, one and three of
    // three tests checked.
    EXPECT_EQ(proxy.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(proxy.index(4, 0).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_EQ(proxy.index(8, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Row 5 is the test cl_b0 itself, which keeps its own mark under the partly checked header.
    EXPECT_EQ(proxy.index(5, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(GroupProxyModelTest, FollowsChangedCheckMarks)
{
    auto cursor = cursorOf<TestItem>({testItem("cl_a", "A"), testItem("cl_b", "A")});
    source.setCursor(cursor);
    QSignalSpy changes(&proxy, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    cursor->setRows({testItem("cl_a", "A", true), testItem("cl_b", "A")});
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    // One test changed, but the range starts at row 0 because the header's summary changed with
    // it.
    EXPECT_EQ(changes[0][0].toModelIndex(), proxy.index(0, 0));
    EXPECT_EQ(changes[0][1].toModelIndex(), proxy.index(2, 0));
    EXPECT_EQ(proxy.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
}

TEST_F(GroupProxyModelTest, ResetsWhenAChangeAltersTheNumberOfRows)
{
    auto cursor = cursorOf<TestItem>({testItem("cl_a", "A"), testItem("cl_b", "A")});
    source.setCursor(cursor);
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    // The source still has two rows and sends only a data change. The new group adds a header,
    // which takes the proxy from three rows to four and forces a reset.
    cursor->setRows({testItem("cl_a", "A"), testItem("cl_b", "B")});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(shape(), (Shape{{true, 0}, {false, 0}, {true, 1}, {false, 1}}));
}

TEST_F(GroupProxyModelTest, CanHideRowsWithoutResults)
{
    auto results = std::vector<ResultItem>{resultItem("cl_a", "A"), resultItem("cl_b", "A", 12.5),
                                           resultItem("cl_c", "B")};
    // Set before the cursor, as the setter alone does not rebuild the rows.
    proxy.setHideEmptyGroups(true);
    source.setCursor(cursorOf<ResultItem>(results));
    // Source rows 0 and 2 have no result. Both headers go too, since a header is judged by the
    // first test of its run, here the same two rows.
    EXPECT_EQ(shape(), (Shape{{false, 1}}));

    proxy.setHideEmptyGroups(false);
    // Attaching a new cursor resets the source, and this makes the changed setting take effect.
    source.setCursor(cursorOf<ResultItem>(results));
    EXPECT_EQ(shape(), (Shape{{true, 0}, {false, 0}, {false, 1}, {true, 2}, {false, 2}}));
    EXPECT_EQ(proxy.index(1, 0).data(MajorRole).toString(), "Results_NA");
}

TEST_F(GroupProxyModelTest, HasNothingInItsSecondColumn)
{
    source.setCursor(cursorOf<TestItem>({testItem("cl_a", "A")}));
    // Covers a header and a test row. The index is valid as the table has two columns, yet no cell
    // lies behind it.
    for (int row = 0; row < 2; ++row) {
        const QModelIndex cell = proxy.index(row, 1);
        ASSERT_TRUE(cell.isValid());
        EXPECT_FALSE(cell.data().isValid());
        EXPECT_EQ(proxy.flags(cell), Qt::ItemFlags());
        EXPECT_FALSE(proxy.setData(cell, Qt::Checked, Qt::CheckStateRole));
        EXPECT_FALSE(proxy.mapToSource(cell).isValid());
    }
}

TEST_F(GroupProxyModelTest, AnnouncesCheckingAHeader)
{
    auto cursor = cursorOf<TestItem>({testItem("cl_a", "A"), testItem("cl_b", "A")});
    source.setCursor(cursor);
    QSignalSpy announced(&proxy, &GroupProxyModel::setGroupData);
    const QModelIndex header = proxy.index(0, 0);
    // True means that the request was announced. Nobody acts on the signal here, so the header's
    // own mark stays unchecked below.
    EXPECT_TRUE(proxy.setData(header, Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced[0][0].toModelIndex(), header);
    EXPECT_EQ(announced[0][1].toInt(), Qt::Checked);
    EXPECT_EQ(announced[0][2].toInt(), int(Qt::CheckStateRole));
    EXPECT_EQ(header.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A header borrows the flags of the first test in its run.
    EXPECT_EQ(proxy.flags(header), source.flags(source.index(0, 0)));
}

TEST(GroupProxyModel, ForwardsEditsOfTestRows)
{
    FakeBenchmarkService service;
    TestListModel tests;
    tests.setService(&service);
    GroupProxyModel proxy;
    proxy.setSourceModel(&tests);
    tests.setCursor(cursorOf<TestItem>({testItem("cl_a", "A"), testItem("cl_b", "A")}));
    // Row 0 is the header and row 1 is cl_a, so row 2 is cl_b.
    EXPECT_TRUE(proxy.setData(proxy.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    // The proxy passes the role on unfiltered; it is TestListModel that refuses it.
    EXPECT_FALSE(proxy.setData(proxy.index(1, 0), "x", Qt::EditRole));
    EXPECT_EQ(service.testSelections, (std::vector<std::pair<std::string, bool>>{{"cl_b", true}}));
}

TEST(GroupProxyModel, IsEmptyWithoutASource)
{
    GroupProxyModel proxy;
    EXPECT_EQ(proxy.rowCount(), 0);
    // The width is fixed and does not depend on a source.
    EXPECT_EQ(proxy.columnCount(), 2);
    EXPECT_TRUE(proxy.roleNames().isEmpty());
    EXPECT_FALSE(proxy.data(proxy.index(0, 0)).isValid());
}

TEST(GroupProxyModel, WaitsForTheSourcesFirstResetOrChange)
{
    CursorListModel source;
    // The source is filled before the proxy listens, so its reset goes unnoticed and the proxy
    // stays without rows. Role names are read straight from the source and are there at once.
    source.setCursor(cursorOf<TestItem>({testItem("cl_a", "A")}));
    GroupProxyModel proxy;
    proxy.setSourceModel(&source);
    EXPECT_EQ(proxy.rowCount(), 0);
    EXPECT_EQ(proxy.roleNames(), source.roleNames());
}
