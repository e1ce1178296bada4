/*
 * Draws a round button from values cut out of its style sheet's text. The mouse and enter/leave
 * handlers just keep two flags and pass the event on to QPushButton; paintEvent picks the image by
 * these flags and draws the text in the font that textFont fits into textRect. Values and font are
 * worked out again at each paint, so a new sheet, text or size needs no extra step.
 */
#include "widgets/push_button.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The text after the start marker up to the next end marker, the start marker searched from
// the first section marker when one is given and found. Case-sensitive; first occurrences.
QString sheetValue(const QString& sheet, const QString& section, const QString& start, const QString& end)
{
    // A section that is not found leaves the search starting at 0, so a sheet without the word
    // "hover" gives its normal image as hover image.
    int from = section.isEmpty() ? -1 : sheet.indexOf(section);
    from = sheet.indexOf(start, from < 0 ? 0 : from);
    if (from < 0) return QString();
    from += start.size();
    const int to = sheet.indexOf(end, from);
    if (to < 0) return QString();
    return sheet.mid(from, to - from);
}

const char kImageStart[] = "border-image: url(";
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

// Whether every word (the text between blanks) fits the width on a line of its own, so that
// wrapping never breaks one: a run of CJK text without blanks counts as one word.
bool wordsFit(const QFontMetricsF& metrics, const QString& text, int width)
{
    // Skipping empty parts keeps leading or trailing blanks from counting as words; an empty text
    // fits any width.
    for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > width) return false;
    return true;
}

}  // namespace

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {}

QString PushButton::textColor() const { return sheetValue(styleSheet(), QString(), "color: ", ";"); }

QString PushButton::fontWeight() const { return sheetValue(styleSheet(), QString(), "font-weight: ", ";"); }

QString PushButton::fontSize() const { return sheetValue(styleSheet(), QString(), "font-size: ", "px"); }

QString PushButton::normalImage() const { return sheetValue(styleSheet(), QString(), kImageStart, ")"); }

QString PushButton::hoverImage() const { return sheetValue(styleSheet(), "hover", kImageStart, ")"); }

QString PushButton::pressedImage() const { return sheetValue(styleSheet(), "pressed", kImageStart, ")"); }

void PushButton::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    QPushButton::mousePressEvent(event);
}

void PushButton::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = false;
    QPushButton::mouseReleaseEvent(event);
}

void PushButton::enterEvent(QEvent* event)
{
    hovered_ = true;
    QPushButton::enterEvent(event);
}

void PushButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // Both flags are dropped, so the next enter starts with the hover image and not the pressed
    // one.
    pressed_ = false;
    QPushButton::leaveEvent(event);
}

QRect PushButton::textRect() const
{
    // A square inside a circle has the diameter divided by the root of 2 as its side: a 120 by 100
    // button gives 100 / 1.414, cut down to 70.
    const int side = static_cast<int>(std::min(width(), height()) / std::sqrt(2.0));
    QRect square(0, 0, side, side);
    square.moveCenter(rect().center());
    return square;
}

QFont PushButton::textFont() const
{
    QFont fitted = font();
    const QRect area = textRect();
    // pixelSize is -1 for a font set in points; its line height is then the size to start from.
    int pixels = fitted.pixelSize() > 0 ? fitted.pixelSize() : QFontMetrics(fitted).height();
    for (; pixels > kMinTextPixels; --pixels) {
        fitted.setPixelSize(pixels);
        if (!wordsFit(QFontMetricsF(fitted), text(), area.width())) continue;
        const QRect needed = QFontMetrics(fitted).boundingRect(area, kTextFlags, text());
        if (needed.width() <= area.width() && needed.height() <= area.height()) return fitted;
    }
    // Reached when no larger size fitted, or when the font started at the minimum or below; this
    // size is used without checking the fit.
    fitted.setPixelSize(kMinTextPixels);
    return fitted;
}

QString PushButton::currentImage() const
{
    // A press counts only while the pointer is over the button; otherwise the normal image shows.
    if (hovered_) return pressed_ ? pressedImage() : hoverImage();
    return normalImage();
}

void PushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString image = currentImage();
    // Without a path or a loadable image only the text is drawn.
    if (!image.isEmpty()) {
        const QPixmap pixmap(image);
        if (!pixmap.isNull()) painter.drawPixmap(rect(), pixmap);
    }
    const QColor colour(textColor());
    // With a missing or unreadable colour the painter keeps its own pen.
    if (colour.isValid()) painter.setPen(colour);
    painter.setFont(textFont());
    painter.drawText(textRect(), kTextFlags, text());
}
