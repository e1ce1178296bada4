#pragma once

#include <QWidget>

// A list row that a click selects: a press and a release inside the row (any button) call
// select(). select() and deselect() emit every time, also when nothing changes.
class SelectableWidget : public QWidget {
    Q_OBJECT

public:
    explicit SelectableWidget(QWidget* parent = nullptr);

    // Read and write the flags without emitting anything.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isPressed() const { return pressed_; }
    void setPressed(bool pressed) { pressed_ = pressed; }

signals:
    void selected();
    void deselected();

public slots:
    void select();
    void deselect();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool selected_ = false;
    bool pressed_ = false;
};
