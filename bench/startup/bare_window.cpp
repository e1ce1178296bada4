// The start-up bench's baseline: a Qt-only program that shows an empty QMainWindow of the main
// window's size and ends after its first paint, watched as the program watches its own.
#include <QApplication>
#include <QMainWindow>

#include "application/first_paint.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 768);  // the main window's size
    exitAfterFirstPaint(window);
    window.show();
    return application.exec();
}
