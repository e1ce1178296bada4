#pragma once

// The results page's rows as the program tests read them after a run.

#include <QPushButton>
#include <QString>

#include "application/main_window.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/test_widget.h"

namespace result_rows {

// The results page's row of the test, or none.
inline TestWidget* resultRow(QtUI::MainWindow& window, const QString& testId)
{
    auto* list = window.findChild<ItemScrollWidget*>("resultsScrollWidget");
    for (int i = 0; list && i < list->count(); ++i)
        if (auto* row = qobject_cast<TestWidget*>(list->widgetAt(i)); row && row->index().data() == testId) return row;
    return nullptr;
}

// The run is over: the results page is open and the test's row shows a score.
inline bool resultShown(QtUI::MainWindow& window, const QString& testId)
{
    auto* results = window.findChild<QPushButton*>("resultsButton");
    TestWidget* row = resultRow(window, testId);
    return !window.benchmarkPage() && window.isVisible() && results && results->isChecked() && row && row->isVisible() &&
           row->onscreenMajorText() != "N/A";
}

}  // namespace result_rows
