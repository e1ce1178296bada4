#pragma once

#include <QModelIndex>
#include <QWidget>

#include <memory>

#include "widgets/press_tracker.h"

namespace Ui {
class GroupWidget;
}

// The header row of a group of tests: the translated group name, a check box for the whole
// group and the captions of the rows' on-screen and off-screen checks. A left click anywhere on
// the header flips the check (while it is visible) and emits toggled with the new state, then
// clicked. The device pixel ratio is read once, at construction. GUI thread only.
class GroupWidget : public QWidget {
    Q_OBJECT

public:
    // The name is a dictionary key or a finished text. Checked at first.
    explicit GroupWidget(const QString& groupName, QWidget* parent = nullptr);
    ~GroupWidget() override;

    void setIndex(const QModelIndex& index) { index_ = index; }
    const QModelIndex& index() const { return index_; }

    bool state() const { return state_; }
    // Never emits.
    void setChecked(bool checked);
    void setCheckVisible(bool visible);
    // The captions together with the line before them.
    void setOnOffscreenVisible(bool visible);

    // The check label's rule for a state at this header's pixel ratio.
    QString checkStyle(bool checked) const;

signals:
    void toggled(bool checked);
    void clicked();

public slots:
    void localize();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void handleClick();

    std::unique_ptr<Ui::GroupWidget> ui_;
    bool state_ = true;
    PressTracker pressTracker_;
    QString groupName_;
    qreal pixelRatio_ = 1;
    QModelIndex index_;
};
