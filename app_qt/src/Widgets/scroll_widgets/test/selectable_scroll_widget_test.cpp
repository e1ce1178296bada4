/*
 * Tests the selection rules of SelectableScrollWidget through the exact order of its signals. The
 * fixture fills a list with rows a, b and c at indexes 0 to 2 and writes each signal as a line
 * into log. Tests clear log after their preparation, so that a comparison covers one action. Rows
 * are selected both by index and by simulated mouse events, which take the same path from the
 * row's signal on.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/testing/qt_application.h"
#include "widgets/selectable_scroll_widget.h"

namespace {

// A list of named rows whose signals are written down in order.
class SelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These rows exist before the list's signals are connected, and adding them selects
        // nothing, so each test starts with an empty log.
        for (const char* name : {"a", "b", "c"}) add(name);
        QObject::connect(&list, &SelectableScrollWidget::currentItemChanged,
                         [this](SelectableWidget* current, SelectableWidget* previous) {
                             // the former row is still marked selected here
                             log.push_back("current " + name(current) + " previous " + name(previous) +
                                           (previous && previous->isSelected() ? " (selected)" : ""));
                         });
        QObject::connect(&list, &SelectableScrollWidget::currentRowChanged,
                         [this](int row) { log.push_back("row " + std::to_string(row)); });
    }
    SelectableWidget* add(const char* rowName)
    {
        auto* row = new SelectableWidget;
        row->setObjectName(rowName);
        row->setFixedHeight(40);
        // Connected to the row itself, so the log shows deselect() reaching rows that were not
        // selected too.
        QObject::connect(row, &SelectableWidget::deselected,
                         [this, row] { log.push_back("deselected " + name(row)); });
        list.addWidget(row);
        return row;
    }
    static std::string name(QObject* object) { return object ? object->objectName().toStdString() : "none"; }

    SelectableScrollWidget list;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(SelectionTest, AnnouncesTheNewRowBeforeDeselectingTheOthers)
{
    list.setCurrentRow(1);
    // Selecting b with nothing selected before: a and c are deselected all the same, in list
    // order, after both announcements.
    EXPECT_EQ(log, (Log{"current b previous none", "row 1", "deselected a", "deselected c"}));
    log.clear();
    list.setCurrentRow(2);
    // b is marked as selected in the first line because it is deselected only after the signals.
    EXPECT_EQ(log, (Log{"current c previous b (selected)", "row 2", "deselected a", "deselected b"}));
    EXPECT_EQ(list.currentItem(), list.itemAt(2));
    EXPECT_TRUE(list.itemAt(2)->isSelected());
    EXPECT_FALSE(list.itemAt(1)->isSelected());
}

TEST_F(SelectionTest, SelectingTheCurrentRowAgainRepeatsEverything)
{
    list.setCurrentRow(0);
    log.clear();
    QTest::mouseClick(list.itemAt(0), Qt::LeftButton);
    // A row that is selected again becomes its own previous row, since nothing compares the new
    // row with the current one.
    EXPECT_EQ(log, (Log{"current a previous a (selected)", "row 0", "deselected b", "deselected c"}));
}

TEST_F(SelectionTest, OutOfRangeRowsSelectTheFirst)
{
    // -1 lies before the list and 3 is one past its last index.
    for (int row : {-1, 3}) {
        log.clear();
        list.setCurrentRow(row);
        ASSERT_FALSE(log.empty());
        // Entry 0 is the item signal and entry 1 the row signal. On the second pass row 0 is
        // already current and is announced again.
        EXPECT_EQ(log[1], "row 0") << row;
    }
    SelectableScrollWidget empty;
    QSignalSpy changed(&empty, &SelectableScrollWidget::currentItemChanged);
    // With no rows there is no first one to fall back on, so neither call sends a signal.
    empty.setCurrentRow(0);
    empty.setCurrentRow(-1);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(empty.itemAt(0), nullptr);
}

TEST_F(SelectionTest, AClickSelectsOnlyWhenPressAndReleaseFallOnTheRow)
{
    list.resize(200, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    SelectableWidget* a = list.itemAt(0);
    // pressed on a, released over b: the release reaches a outside its rectangle
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(10, 10));
    // The row is 40 high, so y = 50 lies below its last line at 39.
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(10, 10 + a->height()));
    EXPECT_TRUE(log.empty());
    // The failed click must not leave the press pending, or a later release alone would select the
    // row.
    EXPECT_FALSE(a->isPressed());
    // any button counts
    QTest::mousePress(a, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(a, Qt::RightButton, {}, QPoint(10, 12));
    EXPECT_EQ(list.currentItem(), a);
    // a release without a press does nothing
    log.clear();
    QTest::mouseRelease(list.itemAt(1), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(log.empty());
}

TEST_F(SelectionTest, ARowAddedToThePlainListTakesNoPart)
{
    auto* outsider = new SelectableWidget;
    // The cast picks the base class's addWidget(), which puts the widget into the layout and the
    // item count but neither into rows_ nor under the selected() connection.
    static_cast<ScrollWidget&>(list).addWidget(outsider);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.itemAt(3), nullptr);
    outsider->select();
    // select() ignores a widget it does not find in rows_, so the outsider is not even asked to
    // select itself.
    list.select(outsider);
    EXPECT_TRUE(log.empty());
}

TEST_F(SelectionTest, ClearingForgetsCurrentAndPrevious)
{
    list.setCurrentRow(0);
    // Two selections fill both pointers: b is current and a is previous when the list is cleared.
    list.setCurrentRow(1);
    list.clear();
    EXPECT_EQ(list.currentItem(), nullptr);
    EXPECT_EQ(list.itemAt(0), nullptr);

    add("d");
    log.clear();
    list.setCurrentRow(0);
    // the deleted row b is not handed on as previous
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "current d previous none");
}
