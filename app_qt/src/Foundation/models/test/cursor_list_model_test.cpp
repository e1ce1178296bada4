/*
 * Checks how CursorListModel shows the rows of a shared ListCursor and answers Qt roles from the
 * cursor's columns. The tests fill a cursor, attach it with setCursor() and then call setRows() to
 * see which signal the model sends. A different row count must give a reset and an equal one a
 * data change. Further tests cover icons, check marks, flags, role names, and the lifetimes of
 * cursor and model, which may end in either order.
 */
#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/cursor_list_model.h"
#include "foundation/item_roles.h"
#include "foundation/testing/rows.h"

using namespace bsvc;

namespace {

using Tester = QAbstractItemModelTester;
constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

class CursorListModelTest : public testing::Test {
protected:
    CursorListModel model;
    // Follows model so that it is destroyed before the model it watches.
    Tester tester{&model, kFatal};
};

}  // namespace

TEST_F(CursorListModelTest, ShowsRowsAsTheCursorReceivesThem)
{
    auto cursor = std::make_shared<ListCursor<TestItem>>();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Attaching a cursor resets the model even though both have no rows.
    model.setCursor(cursor);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);

    std::vector<TestItem> five;
    for (int i = 0; i < 5; ++i) five.push_back(testItem("cl_test" + std::to_string(i), "game_effects"));
    cursor->setRows(five);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.rowCount(), 5);

    // Only one row differs, but the refresh is announced for rows 0 to 4, since the count stayed
    // at five.
    five[2].checked = true;
    cursor->setRows(five);
    EXPECT_EQ(resets.count(), 2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(changes[0][1].toModelIndex(), model.index(4, 0));
    // In Qt an empty role list means that any role may have changed.
    EXPECT_TRUE(changes[0][2].value<QVector<int>>().isEmpty());
    EXPECT_EQ(model.index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

// Zero rows before and after is no change of count, and there is no first or last index to
// announce.
TEST_F(CursorListModelTest, AnEmptyRefreshOfNoRowsAnnouncesNothing)
{
    auto cursor = std::make_shared<ListCursor<TestItem>>();
    model.setCursor(cursor);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    cursor->setRows({});
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(CursorListModelTest, AnswersRolesFromTheNamedColumns)
{
    // The third argument checks the test and the fourth marks it as run-alone.
    model.setCursor(cursorOf<TestItem>({testItem("cu_swarm_128k", "game_effects", true, true)}));
    const QModelIndex row = model.index(0, 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), "cu_swarm_128k");
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), "cu_swarm_128k_desc");
    EXPECT_EQ(row.data(Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    EXPECT_EQ(row.data(IdRole).type(), QVariant::LongLong);
    EXPECT_EQ(row.data(IconPathRole).toString(), "/opt/calcuvia/images/cu_swarm_128k.png");
    EXPECT_EQ(row.data(GroupRole).toString(), "game_effects");
    EXPECT_EQ(row.data(RunaloneRole).toLongLong(), 1);
    EXPECT_EQ(row.data(VariantOfRole).toString(), "cu_swarm_128k");
    EXPECT_EQ(row.data(IncompatibilityTextRole).toString(), "");
    EXPECT_EQ(row.data(ApiRole).toString(), "cu_");
    // These roles give an invalid QVariant, not some default, so a view can tell that the row has
    // nothing to offer for them.
    for (int role : {int(Qt::TextAlignmentRole), int(MajorRole), int(DeviceRowRole), int(GroupRowRole)})
        EXPECT_FALSE(row.data(role).isValid()) << role;
}

TEST_F(CursorListModelTest, TurnsAssetIconsIntoBuiltInResources)
{
    model.setCursor(cursorOf<Configuration>({configuration(0, "PoCL", "CPU")}));
    const QModelIndex row = model.index(0, 0);
    EXPECT_EQ(row.data(IconPathRole).toString(), "asset:/config_cpu");
    // The path role keeps the asset text, while the decoration must load the picture built into
    // the program. A picture that cannot be found would give a null pixmap.
    const QIcon icon = row.data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

TEST_F(CursorListModelTest, UsesOtherIconTextsAsPaths)
{
    QTemporaryDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The file is named after the test, because the icon path is made of the images folder, the
    // title and .png.
    ASSERT_TRUE(picture.save(dir.filePath("cl_flow.png")));
    TestItem item = testItem("cl_flow", "computer_vision");
    item.imagesFolder = dir.path().toStdString();
    model.setCursor(cursorOf<TestItem>({item}));
    const QIcon icon = model.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    // PNG keeps colours exactly, so the pixel can be compared without tolerance.
    EXPECT_EQ(icon.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
}

TEST_F(CursorListModelTest, ReadsCheckMarksFromText)
{
    // The column names are shared by all TextRow objects and outlast a test, so each test using
    // TextRow sets them before attaching its rows.
    TextRow::names() = {"title", "isChecked"};
    model.setCursor(cursorOf<TextRow>({{{"a", "no"}}, {{"b", ""}}, {{"c", "yes"}}, {{"d", "0"}}}));
    // The text "0" counts as checked: the column is not read as a number, and here only "no" and
    // the empty text leave a row unchecked.
    const int expected[] = {Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::Checked};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model.index(row, 0).data(Qt::CheckStateRole).toInt(), expected[row]) << row;
}

TEST_F(CursorListModelTest, EnablesAndMakesCheckableByColumn)
{
    TestItem blocked = testItem("cl_lumen", "hqcgi_rendering");
    // A status disables the row but leaves it checkable, and its text shows up as the
    // incompatibility text.
    blocked.addStatus("Missing_battery");
    model.setCursor(cursorOf<TestItem>({testItem("cl_flow", "computer_vision"), blocked}));
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.flags(model.index(1, 0)), Qt::ItemFlags(Qt::ItemIsUserCheckable));
    EXPECT_EQ(model.index(1, 0).data(IncompatibilityTextRole).toString(), "Missing_battery");

    TextRow::names() = {"title"};
    model.setCursor(cursorOf<TextRow>({{{"plain"}}}));
    // Without an isChecked column the row is not checkable, and with no column to say otherwise it
    // is enabled.
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemFlags(Qt::ItemIsEnabled));
}

// A plain QModelIndex is not updated by a reset. The one for row 4 survives the shrink to two
// rows, so the model has to compare it with the current count.
TEST_F(CursorListModelTest, AStaleIndexReadsNothing)
{
    std::vector<TestItem> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(testItem("cl_t" + std::to_string(i), "g"));
    auto cursor = cursorOf<TestItem>(rows);
    model.setCursor(cursor);
    const QModelIndex stale = model.index(4, 0);
    rows.resize(2);
    cursor->setRows(rows);
    EXPECT_FALSE(model.data(stale, Qt::DisplayRole).isValid());
    EXPECT_EQ(model.flags(stale), Qt::ItemFlags());
}

TEST_F(CursorListModelTest, LetsGoOfTheOldCursor)
{
    auto cursor = cursorOf<TestItem>({testItem("cl_flow", "computer_vision")});
    model.setCursor(cursor);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setCursor(nullptr);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.roleNames().isEmpty());
    // Only the local pointer is left, so the model has given up its share.
    EXPECT_EQ(cursor.use_count(), 1);

    // Going from one row to two would cause a reset if the model were still listening.
    cursor->setRows({testItem("cl_a", "g"), testItem("cl_b", "g")});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(CursorListModelTest, ACursorOutlivingItsModelNoLongerCallsIt)
{
    auto cursor = cursorOf<TestItem>({testItem("cl_flow", "computer_vision")});
    {
        CursorListModel shortLived;
        shortLived.setCursor(cursor);
    }
    // The model is gone by now, so a callback left in the cursor would reach a destroyed object.
    cursor->setRows({testItem("cl_a", "g"), testItem("cl_b", "g")});
    EXPECT_EQ(cursor->getCount(), 2);
}

TEST_F(CursorListModelTest, NamesRolesByColumnIndex)
{
    TextRow::names() = {"title", "major", "minor"};
    // No rows are needed: a role's number is the position of its column.
    model.setCursor(cursorOf<TextRow>({}));
    const QHash<int, QByteArray> expected{{0, "title"}, {1, "major"}, {2, "minor"}};
    EXPECT_EQ(model.roleNames(), expected);
}
