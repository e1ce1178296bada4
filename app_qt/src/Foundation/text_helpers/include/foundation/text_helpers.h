#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QFont;
class QWidget;

// The current language's text for the key (the key itself when there is none), its numbered
// markers %1, %2, ... filled from the arguments in order. Stops once the text holds no "%";
// arguments beyond the markers are dropped.
QString translate(const QString& key, const QStringList& arguments = QStringList());

// The text cut at its right end, between characters as the reader sees them, to fit the
// width (in fractional pixels, as lines are laid out) with "…" after it; the text itself when
// it fits. Unlike QFontMetrics::elidedText, the ellipsis is always there: Qt leaves it out when
// the font's first family has neither "…" nor "." (as the CJK fallback family that Japanese
// and Chinese systems put first).
QString elideRight(const QString& text, const QFont& font, qreal width);

// Every web address ("http://" or "https://" up to the next white space) wrapped in an anchor
// whose target and text are the address.
QString linkifyText(const QString& text);

// A modal message box in the program's look. Title, text and button texts are dictionary keys
// or finished texts. A null rejectText gives a box with the accept button alone. The parent is
// not used: the box is a top-level window. True when the accept button closed the box.
bool showStyledMessageBox(const QString& title, const QString& text, const QString& acceptText,
                          const QString& rejectText, QWidget* parent, QMessageBox::Icon icon);
bool showStyledMessageBox(const QString& title, const QString& text, const QString& acceptText,
                          QWidget* parent, QMessageBox::Icon icon);

// The body a message box shows for a key or a finished text: translated, HTML-escaped (the
// text may come from the server or the data folder), then with its web addresses linked.
QString messageBoxBody(const QString& text);
