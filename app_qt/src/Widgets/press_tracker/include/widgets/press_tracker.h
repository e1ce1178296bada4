#pragma once

#include <QMouseEvent>
#include <QWidget>

#include <utility>

// The part of a widget a left press went to: a left release on the same part is a click.
// Other buttons neither set nor forget the part. GUI thread only.
class PressTracker {
public:
    // A left press on target; a null target (a press on no clickable part) keeps the former one.
    void press(const QMouseEvent* event, QWidget* target)
    {
        if (event->button() == Qt::LeftButton && target) pressed_ = target;
    }

    // At a left release: the part pressed, now forgotten; null for other buttons.
    QWidget* release(const QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton) return nullptr;
        return std::exchange(pressed_, nullptr);
    }

    // At a left release: whether the release on target (null: on no clickable part) is a click.
    // The part pressed is forgotten.
    bool releaseOn(const QMouseEvent* event, const QWidget* target)
    {
        const QWidget* const pressed = release(event);
        return pressed && pressed == target;
    }

    QWidget* pressed() const { return pressed_; }

private:
    QWidget* pressed_ = nullptr;
};
