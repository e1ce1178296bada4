#include "foundation/pictures.h"

#include "foundation/builtin_resources.h"

GUI_BUILTIN_RESOURCES(widget_images);

namespace widgets {

QString pictureName(const QString& name, qreal devicePixelRatio)
{
    return devicePixelRatio > 1 ? "retina_" + name : name;
}

QString pictureRule(QString rule, const QString& picture, const QString& colour)
{
    // the colour first: a picture name holds no "<colour>" the rule would then fill
    rule.replace("<colour>", colour);
    return rule.replace("<picture>", picture);
}

QString styleSheetString(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const QChar c : text) {
        // a line break cannot stand in a style-sheet string: such a name shows nothing
        if (c < QChar(0x20) || c == QChar(0x7f)) continue;
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace widgets
