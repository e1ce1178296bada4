// Saves the splash screen, the loading screen and the licence dialog as PNG pictures in the
// given folder, with the built-in English texts: gui_screen_shots <folder>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <memory>

#include "application/testing/widget_shot.h"
#include "foundation/builtin_resources.h"
#include "foundation/dictionary.h"
#include "presentation/eula_dialog.h"
#include "presentation/loading_screen.h"
#include "presentation/splash_screen.h"

// Drives the widgets one after another through app_test::shoot and folds the outcomes into the
// exit code: 0 when each shot succeeded, 1 when at least one failed, 2 for a wrong argument count.
// The application name, version and dictionary language are set before the first widget is
// constructed. One LoadingScreen serves two pictures, so its second shot starts from the state the
// first one left.
GUI_BUILTIN_RESOURCES(gui_dictionaries);

namespace {

// A stand-in test picture: a dusk sky over a dark sea.
QString makeTestPicture(const QDir& dir)
{
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(0x1b, 0x2a, 0x4a));
    sky.setColorAt(1, QColor(0xf0, 0x9a, 0x5a));
    p.fillRect(0, 0, 640, 220, sky);
    p.fillRect(0, 220, 640, 140, QColor(0x0b, 0x24, 0x33));
    p.setPen(QPen(QColor(0x5d, 0x8f, 0xa8), 2));
    // Starts run from y = 230 to 356 in steps of 14, giving ten lines that each drop 6 pixels; the
    // last ends at 362, past the image, and is clipped.
    for (int y = 230; y < 360; y += 14) p.drawLine(0, y, 640, y + 6);
    const QString path = dir.filePath("test pictures/cl_swell_loading.png");
    // QImage::save does not create missing folders, so the subfolder has to be made first.
    dir.mkpath("test pictures");
    image.save(path, "PNG");
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Calcuvia 2.0");
    QCoreApplication::setApplicationVersion("2.0.2");
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_screen_shots <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(".");
    QtUI::Dictionary::instance().load(":/localization");
    QtUI::Dictionary::instance().selectLanguage("en_GB");

    bool ok = true;
    SplashScreen splash;
    // The shifts multiply by 1048576, and 75 is a quarter of 300, which keeps the amounts
    // consistent with 0.25.
    splash.setSyncProgress(0.25, 300LL << 20, 75LL << 20);
    // The call stands left of && so that it still runs after an earlier failure; swapped,
    // short-circuiting would skip the remaining pictures.
    ok = app_test::shoot(splash, dir, "splash.png") && ok;

    LoadingScreen loading;
    loading.resize(1280, 720);
    loading.setTest("cl_swell", makeTestPicture(dir));
    ok = app_test::shoot(loading, dir, "loading.png") && ok;
    loading.setTest("cl_dermis_1cam_off", makeTestPicture(dir));
    ok = app_test::shoot(loading, dir, "loading_off.png") && ok;

    const std::unique_ptr<QtUI::EULADialog> licence(
        QtUI::EULADialog::createLicenseDialog(nullptr, false, Qt::WindowFlags()));
    ok = app_test::shoot(*licence, dir, "licence.png") && ok;
    return ok ? 0 : 1;
}
