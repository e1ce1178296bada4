/*
 * Turns dictionary keys into shown text, shortens or links text, and runs the message box built
 * from these pieces. A box's title and button texts go through translate alone, while its body
 * goes through messageBoxBody because the box displays rich text. The style sheet is read from the
 * resources each time a box is shown, and a box still appears, unstyled, if it cannot be opened.
 */
#include "foundation/text_helpers.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

#include "foundation/builtin_resources.h"
#include "foundation/dictionary.h"

GUI_BUILTIN_RESOURCES(message_box);

namespace {

// A marker QString::arg would fill; without one, arg only warns and changes nothing.
bool hasArgMarker(const QString& text)
{
    static const QRegularExpression marker("%L?[0-9]");
    return marker.match(text).hasMatch();
}

QString styleSheet()
{
    QFile file(":/QMessageBox.css");
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString translate(const QString& key, const QStringList& arguments)
{
    QString text = QtUI::Dictionary::instance().lookup(key);
    for (const QString& argument : arguments) {
        if (!text.contains('%')) break;
        // Each call fills the lowest-numbered marker left: "%2 after %1" with 3 and 5 becomes "%2
        // after 3", then "5 after 3".
        if (hasArgMarker(text)) text = text.arg(argument, 0, QLatin1Char(' '));
    }
    return text;
}

QString elideRight(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    std::vector<int> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary gives -1 past the end, which stops the loop.
    for (int end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) ends.push_back(end);
    // the longest start that leaves room for the ellipsis: a longer start is never narrower
    const auto fitting = std::partition_point(ends.begin(), ends.end(), [&](int end) {
        return metrics.horizontalAdvance(text.left(end) + ellipsis) <= width;
    });
    // If not even one character fits, nothing is kept and the ellipsis stands alone, whatever its
    // width.
    const int kept = fitting == ends.begin() ? 0 : *(fitting - 1);
    int cut = kept;
    while (cut > 0 && text.at(cut - 1).isSpace()) --cut;
    return text.left(cut) + ellipsis;
}

QString linkifyText(const QString& text)
{
    static const QRegularExpression address("https?://\\S*");
    QString result;
    // End of the part of the text already in the result; what lies between two addresses is copied
    // from here unchanged.
    int copied = 0;
    QRegularExpressionMatchIterator matches = address.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.midRef(copied, match.capturedStart() - copied);
        // A single arg call fills both places, so a "%2" inside an address is not taken for a
        // marker.
        result += QString("<A href=\"%1\">%1</A>").arg(match.captured());
        copied = match.capturedEnd();
    }
    result += text.midRef(copied);
    return result;
}

QString messageBoxBody(const QString& text)
{
    // Escaping after linking would turn the anchors' own tags into visible text.
    return linkifyText(translate(text).toHtmlEscaped());
}

bool showStyledMessageBox(const QString& title, const QString& text, const QString& acceptText,
                          const QString& rejectText, QWidget* /*parent*/, QMessageBox::Icon icon)
{
    QMessageBox box;
    box.setTextFormat(Qt::RichText);
    box.setWindowTitle(translate(title));
    box.setModal(true);
    box.setIcon(icon);
    box.setText(messageBoxBody(text));
    QPushButton* accept = box.addButton(translate(acceptText), QMessageBox::AcceptRole);
    accept->setObjectName("acceptButton");
    // Tests for null, not empty: an empty text still makes a second button, with no caption.
    if (!rejectText.isNull()) {
        QPushButton* reject = box.addButton(translate(rejectText), QMessageBox::RejectRole);
        reject->setObjectName("rejectButton");
    }
    box.setStyleSheet(styleSheet());

    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowStaysOnTopHint);
    // Escape or closing the window counts as the reject button, or as the accept button when it is
    // the only one.
    return box.clickedButton() == accept;
}

bool showStyledMessageBox(const QString& title, const QString& text, const QString& acceptText,
                          QWidget* parent, QMessageBox::Icon icon)
{
    return showStyledMessageBox(title, text, acceptText, QString(), parent, icon);
}
