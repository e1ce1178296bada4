#pragma once

// The home page's selection list as a user drives it in the program tests: its rows, and the
// steps that untick every group and then tick the tests wanted, one click at a time.

#include <QStringList>
#include <QTest>

#include <memory>

#include "application/main_window.h"
#include "application/testing/steps.h"
#include "widgets/api_selector.h"
#include "widgets/group_widget.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/test_widget.h"

namespace home_selection {

inline QWidget* child(QWidget& window, const char* name) { return window.findChild<QWidget*>(name); }

// Clicks the widget with the left button, in its middle unless told where, as the user does.
inline void click(QWidget* widget, QPoint at = QPoint())
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

// The rows of the selection list, rebuilt at every refresh of the test cursor.
inline ItemScrollWidget* selectionList(QtUI::MainWindow& window)
{
    return window.findChild<ItemScrollWidget*>("testSelectScrollWidget");
}

inline GroupWidget* firstTickedGroup(QtUI::MainWindow& window)
{
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row) {
        auto* group = qobject_cast<GroupWidget*>(list->widgetAt(row));
        if (group && group->index().data(Qt::CheckStateRole).toInt() != 0) return group;
    }
    return nullptr;
}

inline int tickedGroups(QtUI::MainWindow& window)
{
    int n = 0;
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row) {
        auto* group = qobject_cast<GroupWidget*>(list->widgetAt(row));
        n += group && group->index().data(Qt::CheckStateRole).toInt() != 0;
    }
    return n;
}

inline QStringList checkedTests(QtUI::MainWindow& window)
{
    QStringList ids;
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row)
        if (auto* test = qobject_cast<TestWidget*>(list->widgetAt(row));
            test && test->isEnabled() && test->isOnscreenChecked())
            ids << test->index().data().toString();
    return ids;
}

inline TestWidget* testRow(QtUI::MainWindow& window, const QString& testId)
{
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row) {
        auto* test = qobject_cast<TestWidget*>(list->widgetAt(row));
        if (test && test->index().data().toString() == testId) return test;
    }
    return nullptr;
}

// The home page is up after the first restart with the chosen API, the test listed.
inline bool homeReady(QtUI::MainWindow& window, const QString& testId)
{
    return window.isVisible() && window.apiSelector() && window.apiSelector()->restartCount() == 1 &&
           testRow(window, testId);
}

// Unticks every group, one click at a time once the service has answered the click before,
// then ticks each test in order the same way. The selection view is open.
inline void tickAlone(app_test::Steps& steps, QtUI::MainWindow& window, const QStringList& ticked)
{
    auto groups = std::make_shared<int>(1 << 30);
    for (int i = 0; i < 8; ++i)
        steps.add([&window, groups] { return tickedGroups(window) == 0 || tickedGroups(window) < *groups; },
                  [&window, groups] {
                      *groups = tickedGroups(window);
                      if (GroupWidget* group = firstTickedGroup(window)) click(group);
                  });
    for (int i = 0; i < ticked.size(); ++i) {
        const QString before = i == 0 ? QString() : ticked[i - 1], id = ticked[i];
        steps.add(
            [&window, before, id] {
                TestWidget* previous = before.isEmpty() ? nullptr : testRow(window, before);
                return (before.isEmpty() ? !firstTickedGroup(window) : previous && previous->isOnscreenChecked()) &&
                       testRow(window, id);
            },
            [&window, id] {
                TestWidget* row = testRow(window, id);
                QWidget* check = row->findChild<QWidget*>("onscreenCheckWidget");
                click(row, check->mapTo(row, check->rect().center()));
            });
    }
}

}  // namespace home_selection
