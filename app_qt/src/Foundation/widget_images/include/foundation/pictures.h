#pragma once

#include <QString>

// The list widgets' built-in pictures ("widget_images", at the root of the resources): their
// names for a device pixel ratio and the style-sheet rules that show them.
namespace widgets {

// "retina_" + name when the ratio is above 1, else the name.
QString pictureName(const QString& name, qreal devicePixelRatio);

// The rule with "<picture>" replaced by the picture name and "<colour>" by the colour.
QString pictureRule(QString rule, const QString& picture, const QString& colour = QString());

// The text as a quoted style-sheet string: a path from the data folder or the test list cannot
// end the url() or the rule it is put in. Control characters are left out.
QString styleSheetString(const QString& text);

}  // namespace widgets
