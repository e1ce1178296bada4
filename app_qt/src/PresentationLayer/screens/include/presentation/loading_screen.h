#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class LoadingScreen;
}

// Shown while a test loads: the test's picture over the whole screen and a panel naming the
// test, with a busy indicator or, once the test reports it, the share of its set-up done.
class LoadingScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoadingScreen(QWidget* parent = nullptr);
    ~LoadingScreen() override;

    // testName is the test id (a dictionary key); a name ending in "_off" is the variant
    // without visualisation and says so.
    void setTest(const QString& testName, const QString& imagePath);
    // The share of the test's set-up done (0 to 1): above 0 the bar shows it; 0 or less (the
    // test reports none) keeps the busy indicator. setTest starts again with the busy indicator.
    void setProgress(double share);

private:
    std::unique_ptr<Ui::LoadingScreen> ui_;
};
