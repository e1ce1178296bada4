/*
 * Checks that ConcatProxyModel stacks the rows of several sources in the order they were added and
 * sends reads and edits back to the right one. Sources are filled through cursors, and calling
 * setRows() on a cursor drives the change signals that the proxy has to pass on. A
 * QAbstractItemModelTester watches the proxy throughout, so the general model rules are checked
 * besides the explicit expectations.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "foundation/concat_proxy_model.h"
#include "foundation/configuration_list_model.h"
#include "foundation/group_proxy_model.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/rows.h"

using namespace bsvc;

namespace {

// In this mode a broken model rule ends the program instead of logging a warning.
constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// Numbers the titles from 0, so tests(2, "cl_a") gives cl_a0 and cl_a1, all in one group.
std::vector<TestItem> tests(int count, const std::string& prefix, const std::string& group = "game_effects")
{
    std::vector<TestItem> rows;
    for (int i = 0; i < count; ++i) rows.push_back(testItem(prefix + std::to_string(i), group));
    return rows;
}

class ConcatProxyModelTest : public testing::Test {
protected:
    ConcatProxyModel proxy;
    // Declared after proxy, since it takes its address and has to be destroyed first.
    QAbstractItemModelTester tester{&proxy, kFatal};
};

}  // namespace

TEST_F(ConcatProxyModelTest, MapsRowsIntoTheSourcesInOrder)
{
    CursorListModel first, empty, second;
    auto firstCursor = cursorOf<TestItem>(tests(2, "cl_a"));
    first.setCursor(firstCursor);
    empty.setCursor(cursorOf<TestItem>({}));
    second.setCursor(cursorOf<TestItem>(tests(3, "cl_b")));
    proxy.addSourceModel(&first);
    proxy.addSourceModel(&empty);
    proxy.addSourceModel(&second);
    ASSERT_EQ(proxy.rowCount(), 5);

    struct Case {
        int row;
        const QAbstractItemModel* source;
        int sourceRow;
        const char* title;
    };
    // The sources hold 2, 0 and 3 rows. Row 2 skips the empty source and is row 0 of second; row 4
    // is 4 - 2 = 2 there.
    const Case cases[] = {{0, &first, 0, "cl_a0"}, {1, &first, 1, "cl_a1"}, {2, &second, 0, "cl_b0"},
                          {4, &second, 2, "cl_b2"}};
    for (const Case& c : cases) {
        const QModelIndex source = proxy.mapToSource(proxy.index(c.row, 0));
        EXPECT_EQ(source.model(), c.source) << c.row;
        EXPECT_EQ(source.row(), c.sourceRow) << c.row;
        EXPECT_EQ(proxy.index(c.row, 0).data().toString().toStdString(), c.title);
    }

    // Shrinking first to one row leaves 1 + 0 + 3 = 4 rows, so this index for row 4 now lies past
    // the end and must be refused by each call.
    const QModelIndex kept = proxy.index(4, 0);
    firstCursor->setRows(tests(1, "cl_a"));
    EXPECT_EQ(proxy.rowCount(), 4);
    EXPECT_FALSE(proxy.mapToSource(kept).isValid());
    EXPECT_FALSE(proxy.data(kept).isValid());
    EXPECT_EQ(proxy.flags(kept), Qt::ItemFlags());
    EXPECT_FALSE(proxy.setData(kept, Qt::Checked, Qt::CheckStateRole));
}

TEST_F(ConcatProxyModelTest, IsAsWideAsItsWidestSource)
{
    FakeBenchmarkService service;
    ConfigurationListModel configurations;
    configurations.setService(&service);
    configurations.setCursor(
        cursorOf<Configuration>({configuration(0, "PoCL", "CPU", true), configuration(1, "GPU", "dGPU")}));
    CursorListModel testModel;
    GroupProxyModel groups;
    // Attached before the cursor is set, because GroupProxyModel builds its rows only when its
    // source signals.
    groups.setSourceModel(&testModel);
    testModel.setCursor(cursorOf<TestItem>(tests(2, "cl_t")));
    proxy.addSourceModel(&configurations);
    proxy.addSourceModel(&groups);

    EXPECT_EQ(proxy.columnCount(), 2);
    // Two configurations, then one header and two tests.
    EXPECT_EQ(proxy.rowCount(), 2 + 3);
    // Row 0 belongs to the configurations, which are narrower than the groups, so this cell has no
    // source cell behind it.
    const QModelIndex beyond = proxy.index(0, 1);
    EXPECT_FALSE(beyond.data().isValid());
    EXPECT_EQ(proxy.flags(beyond), Qt::ItemFlags());
    EXPECT_FALSE(proxy.setData(beyond, Qt::Checked, Qt::CheckStateRole));

    EXPECT_EQ(proxy.index(1, 0).data(DeviceRowRole), QVariant(true));
    EXPECT_EQ(proxy.index(2, 0).data(GroupRowRole), QVariant(true));
    EXPECT_FALSE(proxy.index(3, 0).data(GroupRowRole).toBool());
    // Row 1 is the configuration with id 1, and that id is what the service records.
    EXPECT_TRUE(proxy.setData(proxy.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(service.configurationSelections, std::vector<int>{1});
}

TEST_F(ConcatProxyModelTest, FollowsResetsAndChangesOfEverySource)
{
    CursorListModel first, second;
    auto firstCursor = cursorOf<TestItem>(tests(2, "cl_a"));
    auto secondCursor = cursorOf<TestItem>(tests(1, "cl_b"));
    first.setCursor(firstCursor);
    second.setCursor(secondCursor);
    proxy.addSourceModel(&first);
    proxy.addSourceModel(&second);

    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&proxy, &QAbstractItemModel::dataChanged);
    // Growing from one row to four changes the row count, so a reset is expected.
    secondCursor->setRows(tests(4, "cl_b"));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(proxy.rowCount(), 6);

    // The count stays at two, so a data change is enough. Its range spans all 2 + 4 rows, not just
    // the two of first.
    firstCursor->setRows(tests(2, "cl_c"));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex(), proxy.index(0, 0));
    EXPECT_EQ(changes[0][1].toModelIndex(), proxy.index(5, 0));
    EXPECT_EQ(proxy.index(1, 0).data().toString(), "cl_c1");
}

// Role numbers can carry different names in different sources, so the proxy has to settle on one
// set. Cursors without rows suffice, as the names come from the columns.
TEST_F(ConcatProxyModelTest, TakesTheFirstSourcesRoleNames)
{
    EXPECT_TRUE(proxy.roleNames().isEmpty());
    CursorListModel configurations, testModel;
    configurations.setCursor(cursorOf<Configuration>({}));
    testModel.setCursor(cursorOf<TestItem>({}));
    proxy.addSourceModel(&configurations);
    proxy.addSourceModel(&testModel);
    EXPECT_EQ(proxy.roleNames(), configurations.roleNames());
    EXPECT_NE(proxy.roleNames(), testModel.roleNames());
}
