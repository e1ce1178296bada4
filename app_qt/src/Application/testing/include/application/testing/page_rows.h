#pragma once

// The rows of a page's lists as the program tests read them: laid out or not, the info page's
// items by title and its detail lines.

#include <QString>

#include <algorithm>
#include <map>

#include "application/main_window.h"
#include "application/testing/home_selection.h"
#include "application/testing/steps.h"
#include "presentation/info_page.h"
#include "widgets/info_detail_widget.h"
#include "widgets/info_widget.h"
#include "widgets/scroll_widget.h"

namespace page_rows {

// The list's rows are shown and laid out: each is visible at its own least height (the one
// it is given, else the one its contents need), right below the one before.
inline bool laidOut(ScrollWidget* rows)
{
    int top = 0;
    for (int i = 0; i < rows->count(); ++i) {
        QWidget* row = rows->widgetAt(i);
        const int least = row->minimumHeight() > 0 ? row->minimumHeight() : row->minimumSizeHint().height();
        if (!row->isVisible() || row->height() < std::max(1, least) || row->y() != top) return false;
        top += row->height();
    }
    return rows->count() > 0;
}

// The info rows by title key, each with its major and minor text.
inline std::map<QString, QString> infoRows(ScrollWidget* rows)
{
    std::map<QString, QString> shown;
    for (int i = 0; i < rows->count(); ++i) {
        auto* row = qobject_cast<InfoWidget*>(rows->widgetAt(i));
        shown[row->modelIndex().data().toString()] = row->major() + " | " + row->minor();
    }
    return shown;
}

inline InfoWidget* infoRow(ScrollWidget* rows, const QString& title)
{
    for (int i = 0; i < rows->count(); ++i) {
        auto* row = qobject_cast<InfoWidget*>(rows->widgetAt(i));
        if (row->modelIndex().data().toString() == title) return row;
    }
    return nullptr;
}

// The info page's detail rows, one "key=value" line each.
inline QString detailLines(ScrollWidget* details)
{
    QString lines;
    for (int i = 0; i < details->count(); ++i) {
        auto* row = qobject_cast<InfoDetailWidget*>(details->widgetAt(i));
        lines += row->key() + "=" + row->value() + "\n";
    }
    return lines;
}

// Steps: once the info page shows the item of the title, its rows go into info and the item
// is clicked where its details open.
inline void openInfoItem(app_test::Steps& steps, QtUI::MainWindow& window, const QString& title,
                         std::map<QString, QString>& info)
{
    auto rows = [&window] { return window.infoPage()->findChild<ScrollWidget*>("systemInfoScrollWidget"); };
    steps.add(
        [&window, rows, title] {
            InfoWidget* item = infoRow(rows(), title);
            return window.infoPage()->isVisible() && item && item->isVisible() && item->width() > 0;
        },
        [rows, title, &info] {
            info = infoRows(rows());
            InfoWidget* item = infoRow(rows(), title);
            home_selection::click(item, QPoint(item->width() * 3 / 4, item->height() / 2));
        });
}

}  // namespace page_rows
