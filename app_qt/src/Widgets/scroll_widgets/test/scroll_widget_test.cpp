/*
 * Tests the order, ownership and signals of ScrollWidget with labels of fixed height. The first
 * tests need no window, since they look at the layout entries and the item list alone. The scroll
 * and resize tests show the list and wait for it to be exposed, because ranges and sizes settle
 * only then. QPointer serves to tell deleted items from those that were merely taken out.
 */
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/testing/qt_application.h"
#include "widgets/scroll_widget.h"

namespace {

// The label has no parent until a list's layout adopts it. Its fixed height makes content heights
// predictable.
QLabel* item(const QString& name, int height)
{
    auto* label = new QLabel(name);
    label->setObjectName(name);
    label->setFixedHeight(height);
    return label;
}

// The layout holding the items: the parent of the first item's layout entry.
QLayout* contentLayout(QWidget* anyItem) { return anyItem->parentWidget()->layout(); }

}  // namespace

TEST(ScrollWidget, AnEmptyListHoldsOnlyTheSpacer)
{
    ScrollWidget list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.contentHeight(), 0);
    // Layout entry 0 exists here, but it is the spacer and so has no widget.
    EXPECT_EQ(list.widgetAt(0), nullptr);
}

TEST(ScrollWidget, KeepsItemsInCallOrderBeforeTheSpacer)
{
    ScrollWidget list;
    QWidget* a = item("a", 30);
    QWidget* b = item("b", 40);
    QWidget* c = item("c", 50);
    for (QWidget* w : {a, b, c}) list.addWidget(w);

    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.widgetAt(0), a);
    EXPECT_EQ(list.widgetAt(1), b);
    EXPECT_EQ(list.widgetAt(2), c);
    EXPECT_EQ(list.widgetAt(3), nullptr);
    QLayout* layout = contentLayout(a);
    // Three items and the spacer, which has moved from index 0 to index 3.
    ASSERT_EQ(layout->count(), 4);
    ASSERT_NE(layout->itemAt(3)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(3)->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // 30 + 40 + 50, without the layout's spacing.
    EXPECT_EQ(list.contentHeight(), 120);
}

TEST(ScrollWidget, ClearDeletesTheItemsAndStartsAtTheTopAgain)
{
    ScrollWidget list;
    // A QPointer turns null when its widget is deleted, which makes the deletion visible below.
    QPointer<QWidget> a = item("a", 30);
    QPointer<QWidget> b = item("b", 30);
    list.addWidget(a);
    list.addWidget(b);
    list.clear();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(list.count(), 0);

    QWidget* c = item("c", 30);
    list.addWidget(c);
    // Index 0 shows that the insert position was reset as well as the list emptied.
    EXPECT_EQ(list.widgetAt(0), c);
    EXPECT_EQ(list.widgetAt(1), nullptr);
}

TEST(ScrollWidget, RemovedItemsGoBackToTheCaller)
{
    ScrollWidget list;
    QWidget* a = item("a", 30);
    QWidget* b = item("b", 30);
    QWidget* c = item("c", 30);
    for (QWidget* w : {a, b, c}) list.addWidget(w);

    EXPECT_TRUE(list.removeWidget(b));
    // The widget is no longer among the items, so the second call changes nothing.
    EXPECT_FALSE(list.removeWidget(b));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.widgetAt(1), c);
    // the next item goes after the last one, before the spacer
    QWidget* d = item("d", 30);
    list.addWidget(d);
    EXPECT_EQ(list.widgetAt(2), d);
    EXPECT_EQ(list.widgetAt(3), nullptr);

    QPointer<QWidget> alive = a;
    list.removeAllWidgets();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(list.widgetAt(0), nullptr);
    // Leaving a layout does not change a widget's parent. The items are therefore deleted while
    // the list still exists, as its end would delete them as children.
    for (QWidget* w : {a, b, c, d}) delete w;
}

TEST(ScrollWidget, ReportsTheScrollPositionAsAFraction)
{
    ScrollWidget list;
    list.resize(300, 200);
    // Ten rows of 100 pixels in a list 200 high leave something to scroll.
    for (int i = 0; i < 10; ++i) list.addWidget(item(QString("row%1").arg(i), 100));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    QSignalSpy scrolled(&list, &ScrollWidget::scrolled);
    bar->setValue(bar->maximum());
    bar->setValue(bar->maximum() / 2);
    ASSERT_EQ(scrolled.size(), 2);
    EXPECT_DOUBLE_EQ(scrolled[0][0].toDouble(), 1.0);
    // Integer halving can miss the exact middle: for a maximum of 801, 400/801 is about 0.4994.
    EXPECT_NEAR(scrolled[1][0].toDouble(), 0.5, 0.01);

    // the range shrinks to nothing while scrolled: the position falls back to 0 of 0
    bar->setValue(bar->maximum());
    scrolled.clear();
    list.clear();
    list.addWidget(item("short", 10));
    // The range follows the new layout through the event loop, so the check is retried until it
    // holds.
    QTRY_COMPARE(bar->maximum(), 0);
    ASSERT_FALSE(scrolled.isEmpty());
    const double last = scrolled.last()[0].toDouble();
    EXPECT_FALSE(std::isnan(last));
    EXPECT_EQ(last, 0.0);
}

TEST(ScrollWidget, ReportsItsNewSize)
{
    ScrollWidget list;
    QSignalSpy resized(&list, &ScrollWidget::resized);
    // A hidden widget gets its resize event when it is shown, so the signal is checked after the
    // window is exposed.
    list.resize(321, 523);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_FALSE(resized.isEmpty());
    EXPECT_EQ(resized.last()[0].toSize(), QSize(321, 523));
}
