#pragma once

#include <QPointer>
#include <vector>

#include "widgets/scroll_widget.h"
#include "widgets/selectable_widget.h"

// A ScrollWidget of SelectableWidget rows, one of them current. Selecting a row (also the
// current one again) makes it current, emits currentItemChanged(current, previous) while
// the former row is still marked selected, then currentRowChanged, then deselects every
// other row. Clearing forgets current and previous: no signal hands on a deleted row.
class SelectableScrollWidget : public ScrollWidget {
    Q_OBJECT

public:
    explicit SelectableScrollWidget(QWidget* parent = nullptr);

    // Appends the row; it takes part in the selection from now on.
    void addWidget(SelectableWidget* row);
    // Deletes the rows; no row is current afterwards.
    void clear();
    // Selects the row at that place; row 0 when out of range, nothing when there is no row.
    void setCurrentRow(int row);
    // Selects the row when it is one of this list's rows.
    void select(SelectableWidget* row);
    // Null out of range.
    SelectableWidget* itemAt(int row) const;
    SelectableWidget* currentItem() const { return current_; }

signals:
    void currentItemChanged(SelectableWidget* current, SelectableWidget* previous);
    void currentRowChanged(int currentRow);

private slots:
    void onSelect();

private:
    using ScrollWidget::addWidget;
    using ScrollWidget::clear;

    QPointer<SelectableWidget> current_;
    QPointer<SelectableWidget> previous_;
    std::vector<SelectableWidget*> rows_;
};
