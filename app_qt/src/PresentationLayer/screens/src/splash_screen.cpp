/*
 * Puts start-up status on a frameless window centred on the primary screen. Both kinds of status
 * end in setMessage, which writes the window title and both labels together; setSyncProgress first
 * builds its text and moves the bar through setProgress. The bar's maximum doubles as its state: 0
 * means busy, anything else is the scale for the fraction.
 */
#include "presentation/splash_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "foundation/builtin_resources.h"
#include "ui_SplashScreen.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(gui_images);

namespace {

// Nearest integer, halves upward.
long long roundHalfUp(double value) { return static_cast<long long>(std::floor(value + 0.5)); }

// Whole units of 1024 * 1024 bytes: 1.5 of them give "2", 1.2 give "1".
QString mebibytes(std::int64_t bytes)
{
    return QString::number(roundHalfUp(static_cast<double>(bytes) / 1024.0 / 1024.0));
}

}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent, Qt::WindowFlags()), ui_(new Ui::SplashScreen)
{
    ui_->setupUi(this);
    if (devicePixelRatioF() > 1.0)
        ui_->logoLabel->setStyleSheet(
            "QLabel#logoLabel         {             border-image: url(:/retina_logo.png);         }");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    setMessage("Loading", QString());
    ui_->progressBar->setValue(0);
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::setMessage(const QString& key, const QString& detail)
{
    const QString text = translate(key);
    setWindowTitle(QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion() + " - " + text);
    ui_->messageLabel->setText(text);
    ui_->detailLabel->setText(detail);
}

void SplashScreen::setProgress(double fraction)
{
    QProgressBar* bar = ui_->progressBar;
    // The maximum is touched only when the state changes. NaN fails all three comparisons and
    // leaves the bar as it was.
    if (fraction < 0 && bar->maximum() != 0) bar->setMaximum(0);
    if (fraction >= 0 && bar->maximum() == 0) bar->setMaximum(1000);
    if (fraction >= 0) bar->setValue(static_cast<int>(roundHalfUp(fraction * bar->maximum())));
}

void SplashScreen::setSyncProgress(double fraction, std::int64_t totalBytes, std::int64_t doneBytes)
{
    const QStringList arguments{QString::number(roundHalfUp(fraction * 100.0)), mebibytes(doneBytes),
                                mebibytes(totalBytes)};
    setProgress(fraction);
    QString text = translate("SyncronizingLoadingString", arguments);
    text.replace("%%", "%");
    // The finished text passes through translate once more as if it were a key, and the empty
    // detail clears the line below.
    setMessage(text, QString());
}
