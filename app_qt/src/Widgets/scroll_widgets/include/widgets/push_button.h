#pragma once

#include <QPushButton>

// A push button that paints itself from its own style sheet: the sheet's first
// "border-image: url(...)" (the normal image), the one after the word "hover" and the one
// after the word "pressed", stretched over the whole button, with the text centred on top in
// the sheet's "color: ". The standard button painting is not used. The images are round: the
// text is wrapped at blanks into the square inside the circle, in a smaller font when it does
// not fit there in the button's own or a word would not fit a line (a word is never broken;
// text without blanks, as in Chinese and Japanese, stays on one line).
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

    // Where the text is drawn: the square inscribed in the button's circle, centred.
    QRect textRect() const;
    // The button's font, its pixel size lowered until every word fits textRect's width and the
    // wrapped text fits textRect (never below kMinTextPixels).
    QFont textFont() const;
    static constexpr int kMinTextPixels = 8;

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
