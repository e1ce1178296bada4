#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace app_test {

// Shows the widget and saves its picture as the PNG <dir>/<name>; prints "wrote <path>" or
// "cannot write <path>" and returns whether it saved. For the tools that draw the GUI's
// parts into a folder.
inline bool shoot(QWidget& widget, const QDir& dir, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    const bool saved = widget.grab().save(dir.filePath(name), "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "cannot write", qPrintable(dir.filePath(name)));
    return saved;
}

}  // namespace app_test
