#pragma once

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace app_test {

// Saves what is on the screen (the widget alone where the screen cannot be grabbed) as
// <CALCUVIA_SCREENSHOT_DIR>/<name>.png; does nothing unless that variable is set.
inline void screenshot(const QString& name, QWidget* widget = nullptr)
{
    const QString folder = qEnvironmentVariable("CALCUVIA_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QPixmap picture;
    if (QScreen* screen = QGuiApplication::primaryScreen()) picture = screen->grabWindow(0);
    if ((picture.isNull() || qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen") && widget)
        picture = widget->grab();
    picture.save(QDir(folder).filePath(name + ".png"));
}

// Answers the modal message boxes the code under test shows, in order, while it lives:
// presses the accept or the reject button of each box and records its title and text.
class MessageBoxAnswers : public QObject {
public:
    struct Answer {
        bool accept;
        // called with the shown box before it is answered
        std::function<void(QMessageBox&)> onShown;
    };

    MessageBoxAnswers()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    void add(bool accept, std::function<void(QMessageBox&)> onShown = {})
    {
        answers_.push_back({accept, std::move(onShown)});
    }

    // Before the application goes away.
    void stop() { timer_.stop(); }

    QStringList titles;
    QStringList texts;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answers_.empty()) return;
        Answer answer = answers_.front();
        answers_.pop_front();
        titles << box->windowTitle();
        texts << box->text();
        if (answer.onShown) answer.onShown(*box);
        if (auto* button = box->findChild<QPushButton*>(answer.accept ? "acceptButton" : "rejectButton"))
            button->click();
    }

    QTimer timer_;
    std::deque<Answer> answers_;
};

}  // namespace app_test
