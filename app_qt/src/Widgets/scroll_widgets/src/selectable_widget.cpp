/*
 * A widget that counts as clicked when press and release both fall inside it, and that announces
 * each select() and deselect(), even when its state stays the same.
 */
#include "widgets/selectable_widget.h"

#include <QMouseEvent>

SelectableWidget::SelectableWidget(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void SelectableWidget::select()
{
    selected_ = true;
    emit selected();
}

void SelectableWidget::deselect()
{
    selected_ = false;
    emit deselected();
}

void SelectableWidget::mousePressEvent(QMouseEvent* event)
{
    if (rect().contains(event->pos())) pressed_ = true;
}

void SelectableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that got the press, so the position can lie outside this
    // one. The press is forgotten either way.
    const bool click = pressed_ && rect().contains(event->pos());
    pressed_ = false;
    if (click) select();
}
