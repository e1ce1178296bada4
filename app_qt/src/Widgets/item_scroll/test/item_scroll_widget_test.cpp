/*
 * Drives an ItemScrollWidget with simulated mouse clicks and model changes, and checks which row
 * widgets it builds and what comes back out as model writes or signals. The HomeListTest cases use
 * a chain: cursors feed two list models, the tests go through a GroupProxyModel, and a
 * ConcatProxyModel puts both in one list. The later cases use QStandardItemModels instead, where a
 * write can be refused, a row can have a second column and rows can arrive without a reset. Child
 * widgets are looked up by object name, so renaming one in a form breaks these tests.
 */
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/concat_proxy_model.h"
#include "foundation/configuration_list_model.h"
#include "foundation/group_proxy_model.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/rows.h"
#include "widgets/device_widget.h"
#include "widgets/group_widget.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/test_widget.h"

using namespace bsvc;

namespace {

// The home page's list: the configurations, then the grouped tests.
class HomeListTest : public testing::Test {
protected:
    void SetUp() override
    {
        gui_test::selectEnglish();
        configurations.setService(&service);
        tests.setService(&service);
        // Two configurations, because a single one shows no device row; the fourth argument marks
        // the chosen one.
        configurationCursor = cursorOf<Configuration>(
            {configuration(0, "Portable CL device", "CPU", true), configuration(1, "Other device", "dGPU")});
        // Two groups, so the combined rows are: 0 and 1 devices, 2 the computer_vision header, 3
        // cl_flow, 4 cl_contour_128, 5 the second header, 6 cl_lumen. The row numbers in the tests
        // below rest on this order.
        testCursor = cursorOf<TestItem>({testItem("cl_flow", "computer_vision"),
                                         testItem("cl_contour_128", "computer_vision", true),
                                         testItem("cl_lumen", "hqcgi_rendering", false, true)});
        configurations.setCursor(configurationCursor);
        tests.setCursor(testCursor);
        groups.setSourceModel(&tests);
        // The tests model got its cursor before groups was attached to it, so groups could not
        // have seen a reset from that; this call makes it take in the rows.
        groups.sourceModelReset();
        combined.addSourceModel(&configurations);
        combined.addSourceModel(&groups);
        list.resize(760, 600);
        list.setModel(&combined);
        list.show();
        // Clicks and visibility need a window that is really up; a failure here also keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Null both for a row that does not exist and for a row of another kind, which lets a test
    // check the kind by comparing with null.
    template <typename T>
    T* row(int i) { return qobject_cast<T*>(list.widgetAt(i)); }
    static void clickCheck(TestWidget* test, const char* area)
    {
        // The click is sent to the row itself, with the centre of the named part translated into
        // the row's coordinates, so the row has to work out from the position which part was hit.
        QWidget* part = test->findChild<QWidget*>(area);
        QTest::mouseClick(test, Qt::LeftButton, {}, part->mapTo(test, part->rect().center()));
    }

    // Members are destroyed in reverse order: the list goes first, then the models it shows, and
    // the service last. Keep this order when adding members.
    FakeBenchmarkService service;
    ConfigurationListModel configurations;
    TestListModel tests;
    GroupProxyModel groups;
    ConcatProxyModel combined;
    // The cursors are kept so that a test can replace the rows behind the models later on.
    std::shared_ptr<ListCursor<Configuration>> configurationCursor;
    std::shared_ptr<ListCursor<TestItem>> testCursor;
    ItemScrollWidget list;
};

}  // namespace

TEST_F(HomeListTest, BuildsOneRowOfTheRightKindPerModelRow)
{
    // 2 devices + 2 headers + 3 tests = 7. It is an assertion because the checks below dereference
    // the rows.
    ASSERT_EQ(list.count(), 7);
    EXPECT_NE(row<DeviceWidget>(0), nullptr);
    EXPECT_NE(row<DeviceWidget>(1), nullptr);
    EXPECT_NE(row<GroupWidget>(2), nullptr);
    EXPECT_NE(row<TestWidget>(3), nullptr);
    EXPECT_NE(row<TestWidget>(4), nullptr);
    EXPECT_NE(row<GroupWidget>(5), nullptr);
    EXPECT_NE(row<TestWidget>(6), nullptr);
    EXPECT_EQ(list.widgetAt(7), nullptr);

    EXPECT_EQ(row<TestWidget>(3)->findChild<QLabel*>("titleLabel")->text(), "Flow (OpenCL)");
    // The row holds an index of the combined model, the one given to the list, not of the tests or
    // groups model underneath.
    EXPECT_EQ(row<TestWidget>(3)->index(), combined.index(3, 0));
    EXPECT_TRUE(row<TestWidget>(4)->isOnscreenChecked());
    EXPECT_FALSE(row<TestWidget>(3)->isOnscreenChecked());
    // no off-screen variants: the headers show no captions
    EXPECT_TRUE(row<GroupWidget>(2)->findChild<QWidget*>("onOffscreenWidget")->isHidden());
    EXPECT_FALSE(row<GroupWidget>(2)->findChild<QWidget*>("checkLabel")->isHidden());
    EXPECT_FALSE(row<GroupWidget>(2)->state());  // one of its two tests is checked
}

TEST_F(HomeListTest, ShowsOnlyTheChosenDeviceReadOnlyWithItsTypePicture)
{
    DeviceWidget* chosen = row<DeviceWidget>(0);
    EXPECT_FALSE(chosen->isHidden());
    EXPECT_FALSE(chosen->isEnabled());
    EXPECT_TRUE(chosen->findChild<QRadioButton*>("radioButton")->isHidden());
    EXPECT_FALSE(chosen->findChild<QLabel*>("commentLabel")->isHidden());
    EXPECT_TRUE(chosen->findChild<QLabel*>("imageLabel")->styleSheet().contains("url(:/config_cpu.png)"));
    EXPECT_EQ(chosen->findChild<QLabel*>("deviceNameLabel")->text(), "Portable CL device");
    // The second device has a row too, so the row numbers stay the same as the model's; it is just
    // hidden.
    EXPECT_TRUE(row<DeviceWidget>(1)->isHidden());

    // a single configuration is not enabled: no device row shows
    configurationCursor->setRows({configuration(0, "Portable CL device", "CPU", true)});
    list.modelReset();
    // Looked up again instead of using chosen, since a reset may have replaced the widget.
    EXPECT_TRUE(row<DeviceWidget>(0)->isHidden());
}

TEST_F(HomeListTest, ATestCheckGoesToTheService)
{
    clickCheck(row<TestWidget>(3), "onscreenCheckWidget");
    clickCheck(row<TestWidget>(4), "onscreenCheckWidget");
    using Selections = std::vector<std::pair<std::string, bool>>;
    // Each click asks for the opposite of the row's mark: cl_flow started unchecked and asks for
    // true, cl_contour_128 started checked and asks for false.
    EXPECT_EQ(service.testSelections, (Selections{{"cl_flow", true}, {"cl_contour_128", false}}));
    // the row shows the user's mark until the service refreshes the cursor
    EXPECT_TRUE(row<TestWidget>(3)->isOnscreenChecked());
}

TEST_F(HomeListTest, ARefusedCheckIsPutBack)
{
    QSignalSpy runAlone(&tests, &TestListModel::runAloneSelected);
    TestWidget* lumen = row<TestWidget>(6);
    clickCheck(lumen, "onscreenCheckWidget");
    // cl_lumen is refused by the tests model itself: it emits runAloneSelected, the row takes its
    // mark back, and the service is not called.
    EXPECT_EQ(runAlone.size(), 1);
    EXPECT_FALSE(lumen->isOnscreenChecked());
    EXPECT_TRUE(service.testSelections.empty());
}

TEST_F(HomeListTest, AGroupCheckIsHandedToThePage)
{
    QSignalSpy groupData(&groups, &GroupProxyModel::setGroupData);
    QTest::mouseClick(row<GroupWidget>(2), Qt::LeftButton);
    ASSERT_EQ(groupData.size(), 1);
    // The signal carries the group model's own index: combined row 2 less the two device rows in
    // front is group row 0.
    EXPECT_EQ(groupData[0][0].toModelIndex(), groups.index(0, 0));
    // With one of its two tests checked the header counts as unchecked, so the click asks for
    // Checked.
    EXPECT_EQ(groupData[0][1].toInt(), int(Qt::Checked));
    EXPECT_EQ(groupData[0][2].toInt(), int(Qt::CheckStateRole));
    EXPECT_TRUE(row<GroupWidget>(2)->state());
}

TEST_F(HomeListTest, ChangedRowsAreRefreshedInPlace)
{
    // A QPointer turns null when its widget is deleted, so a rebuilt row cannot pass the
    // comparisons below, even at the same address.
    QPointer<QWidget> flow = list.widgetAt(3);
    TestItem checked = testItem("cl_flow", "computer_vision", true);
    // The same tests in the same order, with only cl_flow's mark changed. Both tests of the group
    // are now checked, so the header's state turns true as well.
    testCursor->setRows({checked, testItem("cl_contour_128", "computer_vision", true),
                         testItem("cl_lumen", "hqcgi_rendering", false, true)});
    EXPECT_EQ(list.widgetAt(3), flow.data());
    EXPECT_TRUE(row<TestWidget>(3)->isOnscreenChecked());
    EXPECT_TRUE(row<GroupWidget>(2)->state());

    // A range with an invalid index at either end must be tolerated and leave the rows where they
    // are.
    list.onDataChanged(QModelIndex(), combined.index(6, 0));
    list.onDataChanged(combined.index(0, 0), QModelIndex());
    EXPECT_EQ(list.widgetAt(3), flow.data());
}

TEST_F(HomeListTest, AResetToNoRowsDeletesEveryRow)
{
    QPointer<QWidget> first = list.widgetAt(0);
    configurationCursor->setRows({});
    testCursor->setRows({});
    // The list is not told directly here: the emptied cursors reach it through the models' signals
    // alone.
    EXPECT_EQ(list.count(), 0);
    // Null right after the reset, with no event loop run in between by the test: the row is
    // already deleted, not just scheduled for it.
    EXPECT_TRUE(first.isNull());
}

TEST_F(HomeListTest, DescriptionClicksCarryTheRowsIndex)
{
    QSignalSpy described(&list, &ItemScrollWidget::descriptionClicked);
    TestWidget* flow = row<TestWidget>(3);
    QWidget* panel = flow->findChild<QWidget*>("descriptionPanel");
    QTest::mouseClick(flow, Qt::LeftButton, {}, panel->rect().center());
    ASSERT_EQ(described.size(), 1);
    EXPECT_EQ(described[0][0].toModelIndex(), combined.index(3, 0));
}

namespace {

// Rows of two columns (on-screen, off-screen) whose check changes are written down; the
// columns in refused are refused.
class RecordingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // The write is noted before the refusal is decided, so refused attempts show up in writes too.
    // A refusal changes no item and emits no dataChanged, so the row must undo its mark on the
    // returned false alone. Changes made through a QStandardItem do not pass here; writes holds
    // only what was asked of the model.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        writes.push_back({index.row(), index.column(), value.toInt()});
        if (refused.contains(index.column())) return false;
        return QStandardItemModel::setData(index, value, role);
    }
    struct Write {
        // For a check, value is the Qt::CheckState as a number: 0 for unchecked, 2 for checked.
        int row, column, value;
        bool operator==(const Write& o) const { return row == o.row && column == o.column && value == o.value; }
    };
    std::vector<Write> writes;
    QList<int> refused;
};

QStandardItem* cell(const QString& title, bool checkable, bool checked = false)
{
    auto* item = new QStandardItem(title);
    item->setCheckable(checkable);
    // A cell that is not checkable gets no check state at all, and that is what makes a row show
    // results instead of check boxes.
    if (checkable) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setFlags(checkable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
    return item;
}

// GroupRowRole is what turns the row into a header; the cell starts out checked.
QStandardItem* groupCell(const QString& title)
{
    QStandardItem* item = cell(title, true, true);
    item->setData(true, GroupRowRole);
    return item;
}

using Writes = std::vector<RecordingModel::Write>;

}  // namespace

TEST(ItemScrollWidget, OffscreenChecksWriteColumnOneAndARefusalIsUndone)
{
    RecordingModel model;
    model.appendRow({groupCell("computer_vision")});
    model.appendRow({cell("cl_flow", true), cell("cl_flow_offscreen", true, true)});
    ItemScrollWidget list;
    list.resize(760, 300);
    list.setModel(&model);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto* header = qobject_cast<GroupWidget*>(list.widgetAt(0));
    auto* test = qobject_cast<TestWidget*>(list.widgetAt(1));
    ASSERT_TRUE(header && test);
    // the next row has an off-screen variant: the header shows the captions
    EXPECT_FALSE(header->findChild<QWidget*>("onOffscreenWidget")->isHidden());
    EXPECT_TRUE(test->isOffscreenCheckVisible());
    ASSERT_TRUE(test->isOffscreenChecked());

    // Only the off-screen column refuses, so the write below must be tried and then undone.
    model.refused = {1};
    QWidget* off = test->findChild<QWidget*>("offscreenCheckWidget");
    QTest::mouseClick(test, Qt::LeftButton, {}, off->mapTo(test, off->rect().center()));
    // Row 1, column 1, value 0: the box was checked, so the click asked to uncheck it.
    EXPECT_EQ(model.writes, (Writes{{1, 1, 0}}));
    EXPECT_TRUE(test->isOffscreenChecked());

    // a refused group check leaves the header unchecked, whatever it showed
    model.refused = {0};
    // Unchecked by hand while the model's cell is still checked, so that the click asks for
    // Checked (2). After the refusal the header shows unchecked, not the model's value.
    header->setChecked(false);
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(model.writes.back(), (RecordingModel::Write{0, 0, 2}));
    EXPECT_FALSE(header->state());
}

TEST(ItemScrollWidget, ResultRowsReportTheirColumn)
{
    QStandardItemModel model;
    model.appendRow({cell("cl_flow", false), cell("cl_flow_offscreen", false)});
    model.item(0, 0)->setData("1234", MajorRole);
    model.item(0, 0)->setData("Frames/s", MinorRole);
    ItemScrollWidget list;
    list.resize(760, 300);
    list.setModel(&model);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto* test = qobject_cast<TestWidget*>(list.widgetAt(0));
    ASSERT_TRUE(test);
    EXPECT_TRUE(test->findChild<QWidget*>("checkPanel")->isHidden());
    // The second column alone brings the off-screen result up; that cell has no major or minor
    // text.
    EXPECT_TRUE(test->isOffscreenResultVisible());
    EXPECT_EQ(test->onscreenMajorText(), "1234");

    QSignalSpy results(&list, &ItemScrollWidget::resultClicked);
    for (const char* area : {"onscreenResultWidget", "offscreenResultWidget"}) {
        QWidget* part = test->findChild<QWidget*>(area);
        QTest::mouseClick(test, Qt::LeftButton, {}, part->mapTo(test, part->rect().center()));
    }
    // One signal per click, in click order: the on-screen part gives column 0, the off-screen part
    // column 1 of the same row.
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(results[1][0].toModelIndex(), model.index(0, 1));
}

TEST(ItemScrollWidget, RowsInsertedWithoutAResetWaitForIt)
{
    QStandardItemModel model;
    model.appendRow({cell("cl_flow", true)});
    ItemScrollWidget list;
    list.setModel(&model);
    // appendRow announces an insertion, not a reset, so the list keeps its one row until
    // modelReset is called.
    model.appendRow({cell("cl_swell", true)});
    EXPECT_EQ(list.count(), 1);
    // a change of rows that have no widget yet is skipped
    model.item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(list.count(), 1);
    list.modelReset();
    EXPECT_EQ(list.count(), 2);

    ItemScrollWidget empty;
    // A list without a model must survive a reset. onTestToggled is called directly here, so there
    // is no row that sent it.
    empty.modelReset();
    empty.onTestToggled(true);
    EXPECT_EQ(empty.count(), 0);
}

// A list inside a hidden panel: its model's resets build no row until it is shown; then
// every row of the last reset is there and visible at once, with the model's latest data.
TEST(ItemScrollWidget, AHiddenListBuildsItsRowsWhenShown)
{
    QStandardItemModel model;
    model.appendRow({groupCell("computer_vision")});
    model.appendRow({cell("cl_flow", true)});
    QWidget panel;
    panel.resize(760, 300);
    auto* list = new ItemScrollWidget(&panel);
    list->resize(760, 300);
    list->setModel(&model);
    panel.show();
    // Hidden explicitly while its panel is on screen, so the list itself is what is not visible.
    list->hide();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    model.appendRow({cell("cl_swell", true)});
    // Two resets in a row while hidden: the rows must still be built once, giving 2 tests below
    // and not 4.
    list->modelReset();
    list->modelReset();
    // Changed after the last reset and before any row exists, so the row built later has to read
    // the model at that time.
    model.item(2, 0)->setCheckState(Qt::Checked);
    // Searched with findChildren because count and widgetAt would build the postponed rows
    // themselves.
    EXPECT_TRUE(list->findChildren<TestWidget*>().isEmpty());
    EXPECT_TRUE(list->findChildren<GroupWidget*>().isEmpty());

    list->show();
    // The rows have to be there as soon as show returns; the test runs no event loop before
    // looking.
    const QList<TestWidget*> tests = list->findChildren<TestWidget*>();
    ASSERT_EQ(tests.size(), 2);
    ASSERT_EQ(list->findChildren<GroupWidget*>().size(), 1);
    auto* swell = qobject_cast<TestWidget*>(list->widgetAt(2));
    ASSERT_TRUE(swell);
    EXPECT_TRUE(swell->isVisible());
    EXPECT_TRUE(swell->isOnscreenChecked());
    EXPECT_TRUE(list->widgetAt(0)->isVisible());
    // hidden again, a change of data still reaches the built rows
    list->hide();
    model.item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(swell->isOnscreenChecked());
}
