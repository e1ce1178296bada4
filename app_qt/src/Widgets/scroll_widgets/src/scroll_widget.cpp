/*
 * Stacks widgets from top to bottom in a scroll area and reports size and scroll changes as
 * signals. items_ keeps the items in call order and count_ is the layout index where the next one
 * goes, so both must change together. clear() deletes the items, whereas removeWidget() and
 * removeAllWidgets() only take them out and leave them to the caller. count(), widgetAt() and
 * contentHeight() call buildDeferredItemsNow() before they read the list.
 */
#include "widgets/scroll_widget.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>

#include "foundation/form_layout.h"
#include "ui_ScrollWidget.h"

ScrollWidget::ScrollWidget(QWidget* parent)
    : QWidget(parent), ui_(new Ui::ScrollWidget),
      spacer_(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding))
{
    ui_->setupUi(this);
    contentLayout_ = &formLayout<QVBoxLayout>(ui_->scrollAreaWidgetContents);
    // The layout takes ownership of the spacer. An insert at count_ pushes it down by one, so it
    // stays last and takes up the spare height below the items.
    contentLayout_->insertItem(0, spacer_);
    connect(ui_->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ScrollWidget::onSliderValueChanged);
}

ScrollWidget::~ScrollWidget()
{
    clear();
}

void ScrollWidget::addWidget(QWidget* widget)
{
    contentLayout_->insertWidget(count_, widget, 0);
    ++count_;
    items_.append(widget);
}

void ScrollWidget::clear()
{
    for (QWidget* item : qAsConst(items_)) {
        if (!item) continue;
        contentLayout_->removeWidget(item);
        delete item;
    }
    items_.clear();
    count_ = 0;
}

bool ScrollWidget::removeWidget(QWidget* widget)
{
    if (!items_.removeOne(widget)) return false;
    contentLayout_->removeWidget(widget);
    --count_;
    return true;
}

void ScrollWidget::removeAllWidgets()
{
    // The loop needs a copy because removeWidget() shortens items_ on each pass.
    const QList<QWidget*> items = items_;
    for (QWidget* item : items) removeWidget(item);
    items_.clear();
    count_ = 0;
}

int ScrollWidget::count() const
{
    buildDeferredItemsNow();
    return items_.size();
}

QWidget* ScrollWidget::widgetAt(int index) const
{
    buildDeferredItemsNow();
    // Index count_ is the spacer, whose widget() is null, so one past the last item gives null
    // just like an index outside the layout.
    QLayoutItem* item = contentLayout_->itemAt(index);
    return item ? item->widget() : nullptr;
}

int ScrollWidget::contentHeight() const
{
    buildDeferredItemsNow();
    // Adds up the item heights alone; layout spacing and margins are left out.
    int height = 0;
    for (const QWidget* item : items_)
        if (item) height += item->height();
    return height;
}

QScrollBar* ScrollWidget::verticalScrollBar() const { return ui_->scrollArea->verticalScrollBar(); }

QScrollBar* ScrollWidget::horizontalScrollBar() const { return ui_->scrollArea->horizontalScrollBar(); }

QWidget* ScrollWidget::contentWidget() const { return ui_->scrollAreaWidgetContents; }

void ScrollWidget::resizeEvent(QResizeEvent* event)
{
    emit resized(event->size());
    event->accept();
}

void ScrollWidget::showEvent(QShowEvent* event)
{
    buildDeferredItems();
    event->accept();
}

void ScrollWidget::hideEvent(QHideEvent* event) { event->accept(); }

void ScrollWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) event->accept();
}

void ScrollWidget::onSliderValueChanged(int value)
{
    // Content that fits has maximum 0, where a division would give 0/0. Otherwise value 50 of
    // maximum 200 is sent as 0.25.
    const int maximum = verticalScrollBar()->maximum();
    emit scrolled(maximum > 0 ? static_cast<double>(value) / maximum : 0.0);
}
