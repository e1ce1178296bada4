/*
 * Keeps a column of widgets in step with an item model, in both directions. A reset drops the
 * widgets and notes how many rows to build; buildDeferredItems then creates one widget per row,
 * now or when the list is shown. Data changes go to the update methods, which refill a widget from
 * its index, while user checks go through the toggle slots to setData. Widgets and rows are
 * matched by position, so the order in which widgets are added must be the order of the rows.
 */
#include "widgets/item_scroll_widget.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <algorithm>

#include "foundation/item_roles.h"
#include "widgets/device_widget.h"
#include "widgets/group_widget.h"
#include "widgets/test_widget.h"

namespace {

constexpr int kChecked = Qt::Checked;
constexpr int kUnchecked = Qt::Unchecked;

// No check data reads as 0, and a partial check, 1, also counts as unchecked.
bool isChecked(const QModelIndex& index) { return index.data(Qt::CheckStateRole).toInt() == kChecked; }

// An invalid index has no flags, so a missing column answers false.
bool hasFlag(const QModelIndex& index, Qt::ItemFlag flag) { return index.flags().testFlag(flag); }

QString text(const QModelIndex& index, int role) { return index.data(role).toString(); }

}  // namespace

ItemScrollWidget::ItemScrollWidget(QWidget* parent) : ScrollWidget(parent) {}

ItemScrollWidget::~ItemScrollWidget() = default;

void ItemScrollWidget::setModel(QAbstractItemModel* model)
{
    // Set first, because modelReset reads it.
    model_ = model;
    modelReset();
    connect(model, &QAbstractItemModel::dataChanged, this, &ItemScrollWidget::onDataChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ItemScrollWidget::rowsInserted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ItemScrollWidget::rowsRemoved);
    // the virtual slot: a derived list's rebuild runs
    connect(model, &QAbstractItemModel::modelReset, this, &ItemScrollWidget::modelReset);
}

void ItemScrollWidget::rowsInserted(const QModelIndex&, int, int) {}

void ItemScrollWidget::rowsRemoved(const QModelIndex&, int, int) {}

void ItemScrollWidget::modelReset()
{
    if (!model_) return;
    clear();
    // Several resets while hidden just repeat this note, and the rows are built once, from the
    // latest.
    rowsDeferred_ = true;
    deferredRows_ = model_->rowCount();
    if (isVisible()) buildDeferredItems();
}

void ItemScrollWidget::buildDeferredItems()
{
    if (!rowsDeferred_ || !model_) return;
    // Cleared before the loop, so a call that comes back here while rows are added returns at
    // once.
    rowsDeferred_ = false;
    // the rows of the reset: later insertions wait for the next one
    const int rows = std::min(deferredRows_, model_->rowCount());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model_->index(row, 0);
        QWidget* widget = nullptr;
        if (index.data(DeviceRowRole).toBool())
            widget = createDeviceWidget(index);
        else if (index.data(GroupRowRole).toBool())
            widget = createGroupWidget(index);
        else
            widget = createTestWidget(index);
        // A new child counts as hidden until it is first shown, so isHidden() alone is not enough
        // below. The extra attribute marks widgets hidden by an explicit call, such as a device
        // row that is not chosen, and those stay hidden.
        addWidget(widget);
        // rows built while the list shows itself would only show after the next event loop turn
        if (isVisible() && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            widget->show();
    }
}

DeviceWidget* ItemScrollWidget::createDeviceWidget(const QModelIndex& index)
{
    auto* widget = new DeviceWidget(contentWidget());
    // The virtual call lets a derived list fill the row its own way. Connecting afterwards keeps
    // the filling from reaching the model.
    updateItemWidget(widget, index);
    connect(widget, &DeviceWidget::toggled, this, &ItemScrollWidget::onDeviceToggled);
    return widget;
}

void ItemScrollWidget::updateItemWidget(DeviceWidget* widget, const QModelIndex& index)
{
    widget->setIndex(index);
    const bool checked = isChecked(index);
    const bool enabled = hasFlag(index, Qt::ItemIsEnabled);
    widget->setName(text(index, Qt::DisplayRole).toUtf8());
    widget->setType(text(index, Qt::ToolTipRole).toUtf8());
    widget->setComment(text(index, MajorRole).toUtf8());
    widget->setChecked(checked);
    // A device that is checked but not enabled is hidden, as is an enabled one that is not
    // checked.
    widget->setVisible(checked && enabled);
    // Disables the row, hides its radio button and shows the comment, so the user cannot change
    // the device here.
    widget->setAvailable(false);
}

GroupWidget* ItemScrollWidget::createGroupWidget(const QModelIndex& index)
{
    const bool checkable = hasFlag(index, Qt::ItemIsUserCheckable);
    // Looks at the first row after the header: if its column 1 has a text, the group gets the
    // column captions. With no such row the index is invalid, its data too, and the captions stay
    // hidden.
    const bool hasOffscreen = model_->index(index.row() + 1, 1).data(Qt::DisplayRole).isValid();
    auto* widget = new GroupWidget(text(index, Qt::DisplayRole), contentWidget());
    widget->setOnOffscreenVisible(hasOffscreen);
    widget->setCheckVisible(checkable);
    connect(widget, &GroupWidget::toggled, this, &ItemScrollWidget::onGroupToggled);
    updateGroupWidget(widget, index);
    return widget;
}

void ItemScrollWidget::updateGroupWidget(GroupWidget* widget, const QModelIndex& index)
{
    // The name, the captions and the check's visibility are set at creation and stay until the
    // next reset.
    widget->setIndex(index);
    widget->setChecked(isChecked(index));
}

TestWidget* ItemScrollWidget::createTestWidget(const QModelIndex& index)
{
    TestWidget* widget =
        TestWidget::createWithChecks(text(index, Qt::DisplayRole), text(index, Qt::ToolTipRole), QStringList(),
                                     contentWidget());
    widget->setOnscreenArrowVisible(false);
    widget->setOffscreenArrowVisible(false);
    // Filled before the signals are connected, so setting the checks cannot write back to the
    // model.
    updateTestWidget(widget, index);
    connect(widget, &TestWidget::toggled, this, &ItemScrollWidget::onTestToggled);
    connect(widget, &TestWidget::descriptionClicked, this, &ItemScrollWidget::onDescriptionClicked);
    // Signal to signal: the test widget passes the index itself, while a description click needs
    // the slot to add it.
    connect(widget, &TestWidget::resultClicked, this, &ItemScrollWidget::resultClicked);
    return widget;
}

void ItemScrollWidget::updateTestWidget(TestWidget* widget, const QModelIndex& index)
{
    // Taken as siblings, so an index from either column updates both halves.
    const QModelIndex on = index.sibling(index.row(), 0);
    const QModelIndex off = index.sibling(index.row(), 1);
    widget->setIndex(on);
    // first: a disabled row then keeps its check marks
    widget->setEnabled(hasFlag(on, Qt::ItemIsEnabled));
    widget->setTitle(text(on, Qt::DisplayRole));
    widget->setDescription(text(on, Qt::ToolTipRole));
    widget->setCheckPanelVisible(hasFlag(on, Qt::ItemIsUserCheckable));
    widget->setOnscreenChecked(isChecked(on));
    // A checkable test shows its check, any other its result, never both.
    widget->setResultPanelVisible(!hasFlag(on, Qt::ItemIsUserCheckable));
    widget->setOnscreenResult(text(on, MajorRole), text(on, MinorRole));
    widget->setOffscreenCheckVisible(hasFlag(off, Qt::ItemIsUserCheckable));
    widget->setOffscreenChecked(isChecked(off));
    // The off-screen half has a third case: neither checkable nor with a text means there is no
    // such variant, and nothing is shown.
    widget->setOffscreenResultVisible(!hasFlag(off, Qt::ItemIsUserCheckable) && off.data(Qt::DisplayRole).isValid());
    widget->setOffscreenResult(text(off, MajorRole), text(off, MinorRole));
    widget->setIcon(on.data(Qt::DecorationRole).value<QIcon>());
    widget->setIncompatibleText(text(on, IncompatibilityTextRole));
}

void ItemScrollWidget::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // rows still to build take the model's data then
    if (!topLeft.isValid() || !bottomRight.isValid() || rowsDeferred_) return;
    // The columns are ignored: a change in column 1 alone refreshes the whole row through its
    // column 0 index.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = model_->index(row, 0);
        // A null widget fails each cast below and the row is skipped.
        QWidget* widget = widgetAt(row);
        // The kind of widget is not chosen again here; a row whose role changes keeps its old kind
        // until a reset.
        if (auto* group = qobject_cast<GroupWidget*>(widget))
            updateGroupWidget(group, index);
        else if (auto* test = qobject_cast<TestWidget*>(widget))
            updateTestWidget(test, index);
        else if (auto* device = qobject_cast<DeviceWidget*>(widget))
            updateItemWidget(device, index);
    }
}

void ItemScrollWidget::onTestToggled(bool checked)
{
    if (!model_) return;
    // sender() is known only while a directly connected signal is being delivered, so calling this
    // slot by hand does nothing useful.
    auto* itemWidget = qobject_cast<TestWidget*>(sender());
    Q_ASSERT(itemWidget != nullptr);
    if (!itemWidget) return;
    const QModelIndex index = itemWidget->index();
    // The argument tells which check was clicked, true for on-screen and false for off-screen, not
    // its new state. Switching the off-screen check on arrives as false, and the widget's state
    // then sends 2 to column 1.
    if (checked) {
        const bool state = itemWidget->isOnscreenChecked();
        if (!model_->setData(index, state ? kChecked : kUnchecked, Qt::CheckStateRole))
            itemWidget->setOnscreenChecked(!state);
    } else {
        const bool state = itemWidget->isOffscreenChecked();
        if (!model_->setData(index.sibling(index.row(), 1), state ? kChecked : kUnchecked, Qt::CheckStateRole))
            itemWidget->setOffscreenChecked(!state);
    }
}

void ItemScrollWidget::onGroupToggled(bool)
{
    if (!model_) return;
    auto* itemWidget = qobject_cast<GroupWidget*>(sender());
    Q_ASSERT(itemWidget != nullptr);
    if (!itemWidget) return;
    if (!model_->setData(itemWidget->index(), itemWidget->state() ? kChecked : kUnchecked, Qt::CheckStateRole))
        itemWidget->setChecked(false);
}

void ItemScrollWidget::onDeviceToggled(bool checked)
{
    if (!model_) return;
    auto* itemWidget = qobject_cast<DeviceWidget*>(sender());
    Q_ASSERT(itemWidget != nullptr);
    if (!itemWidget) return;
    // A device row reports only true, so this writes 2. The answer is not used: other rows lose
    // their check when the model reports the change.
    model_->setData(itemWidget->index(), checked ? kChecked : kUnchecked, Qt::CheckStateRole);
}

void ItemScrollWidget::onClicked()
{
    if (!model_) return;
    auto* itemWidget = qobject_cast<TestWidget*>(sender());
    Q_ASSERT(itemWidget != nullptr);
    if (itemWidget) emit clicked(itemWidget->index());
}

void ItemScrollWidget::onDescriptionClicked()
{
    if (!model_) return;
    auto* itemWidget = qobject_cast<TestWidget*>(sender());
    Q_ASSERT(itemWidget != nullptr);
    // The widget's signal is replaced by one that carries the model index.
    if (itemWidget) emit descriptionClicked(itemWidget->index());
}
