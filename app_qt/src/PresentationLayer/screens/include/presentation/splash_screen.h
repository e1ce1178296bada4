#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class SplashScreen;
}

// The frameless window shown while the service initialises and synchronises: the logo, a
// progress bar and two lines of text. Texts are dictionary keys.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    // The key's text as the message (and in the window title) above nothing but the detail.
    void setMessage(const QString& key, const QString& detail);
    // A negative fraction runs the bar as a busy indicator; 0 to 1 fills that part of it.
    void setProgress(double fraction);
    // "Synchronizing files 25% (75 / 300 MB)" and the fraction on the bar.
    void setSyncProgress(double fraction, std::int64_t totalBytes, std::int64_t doneBytes);

private:
    std::unique_ptr<Ui::SplashScreen> ui_;
};
