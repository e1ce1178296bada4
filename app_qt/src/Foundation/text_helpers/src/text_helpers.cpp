#include "foundation/text_helpers.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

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
        if (hasArgMarker(text)) text = text.arg(argument, 0, QLatin1Char(' '));
    }
    return text;
}

QString linkifyText(const QString& text)
{
    static const QRegularExpression address("https?://\\S*");
    QString result;
    int copied = 0;
    QRegularExpressionMatchIterator matches = address.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.midRef(copied, match.capturedStart() - copied);
        result += QString("<A href=\"%1\">%1</A>").arg(match.captured());
        copied = match.capturedEnd();
    }
    result += text.midRef(copied);
    return result;
}

QString messageBoxBody(const QString& text)
{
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
    if (!rejectText.isNull()) {
        QPushButton* reject = box.addButton(translate(rejectText), QMessageBox::RejectRole);
        reject->setObjectName("rejectButton");
    }
    box.setStyleSheet(styleSheet());

    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowStaysOnTopHint);
    return box.clickedButton() == accept;
}

bool showStyledMessageBox(const QString& title, const QString& text, const QString& acceptText,
                          QWidget* parent, QMessageBox::Icon icon)
{
    return showStyledMessageBox(title, text, acceptText, QString(), parent, icon);
}
