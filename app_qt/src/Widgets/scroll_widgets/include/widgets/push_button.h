#pragma once

#include <QPushButton>

// A push button that paints itself from its own style sheet: the sheet's first
// "border-image: url(...)" (the normal image), the one after the word "hover" and the one
// after the word "pressed", stretched over the whole button, with the text centred on top in
// the sheet's "color: ". The standard button painting is not used.
class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(QWidget* parent = nullptr);

    // Texts taken from the style sheet at every call; empty when the marker is missing.
    QString textColor() const;
    QString fontWeight() const;
    QString fontSize() const;
    QString normalImage() const;
    QString hoverImage() const;
    QString pressedImage() const;

    bool isPressedState() const { return pressed_; }
    bool isHoveredState() const { return hovered_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The path of the image the current state shows.
    QString currentImage() const;

    bool pressed_ = false;
    bool hovered_ = false;
};
