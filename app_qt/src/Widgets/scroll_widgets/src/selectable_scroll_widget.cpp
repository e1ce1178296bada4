/*
 * Adds single selection to the scroll list. Whatever starts a selection, a click, setCurrentRow()
 * or select(), ends in the row's own select(), whose signal brings control to onSelect(). There
 * the current and previous rows are updated and announced first, and the other rows are deselected
 * last. rows_ holds just the rows added through this class, in the order of their indexes.
 */
#include "widgets/selectable_scroll_widget.h"

#include <algorithm>

SelectableScrollWidget::SelectableScrollWidget(QWidget* parent) : ScrollWidget(parent) {}

void SelectableScrollWidget::addWidget(SelectableWidget* row)
{
    ScrollWidget::addWidget(row);
    rows_.push_back(row);
    connect(row, &SelectableWidget::selected, this, &SelectableScrollWidget::onSelect);
}

void SelectableScrollWidget::clear()
{
    // The base class deletes the rows, so the three pointers kept here must be dropped with them.
    ScrollWidget::clear();
    rows_.clear();
    current_ = nullptr;
    previous_ = nullptr;
}

void SelectableScrollWidget::setCurrentRow(int row)
{
    const int n = static_cast<int>(rows_.size());
    if (row < 0 || row >= n) {
        if (n == 0) return;
        row = 0;
    }
    rows_[static_cast<std::size_t>(row)]->select();
}

void SelectableScrollWidget::select(SelectableWidget* row)
{
    if (std::find(rows_.begin(), rows_.end(), row) != rows_.end()) row->select();
}

SelectableWidget* SelectableScrollWidget::itemAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(row)];
}

void SelectableScrollWidget::onSelect()
{
    // sender() is null when the slot is called directly rather than by a signal.
    auto* row = qobject_cast<SelectableWidget*>(sender());
    if (!row) return;
    previous_ = current_;
    current_ = row;
    emit currentItemChanged(current_, previous_);
    // Looked up after the first signal: a receiver that took the row out of the list makes this
    // -1.
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    emit currentRowChanged(found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin()));
    // receivers may have rebuilt the list meanwhile: deleted rows drop out of the copy
    const std::vector<QPointer<SelectableWidget>> rows(rows_.begin(), rows_.end());
    for (const QPointer<SelectableWidget>& other : rows)
        if (other && other != row) other->deselect();
}
