#include "application/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Waits for the first paint of the watched window; after it (the flush comes with the paint)
// reports and quits.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                std::printf("first paint\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

void exitAfterFirstPaint(QWidget& window) { new FirstPaintWatcher(window); }

void exitAfterFirstPaintWhenAsked(QWidget& window)
{
    if (qEnvironmentVariableIsSet(kExitAfterFirstPaintVariable)) exitAfterFirstPaint(window);
}
