#pragma once

#include <QWidget>

namespace Ui {
class LoadingScreen;
}

// Shown while a test loads: the test's picture over the whole screen and a panel naming the
// test, with a busy indicator.
class LoadingScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoadingScreen(QWidget* parent = nullptr);
    ~LoadingScreen() override;

    // testName is the test id (a dictionary key); a name ending in "_off" is the variant
    // without visualisation and says so.
    void setTest(const QString& testName, const QString& imagePath);

private:
    Ui::LoadingScreen* ui_;
};
