/*
 * Paints a test's picture behind its name and drives one progress bar in two states. setTest fills
 * the texts and puts the bar back to busy, so a share belongs to the test named last and
 * setProgress has to follow setTest.
 */
#include "presentation/loading_screen.h"

#include <QCoreApplication>

#include <algorithm>

#include "foundation/builtin_resources.h"
#include "ui_LoadingScreen.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(gui_images);

namespace {
// the bar's range while it shows a share
constexpr int kProgressSteps = 1000;
}  // namespace

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent), ui_(new Ui::LoadingScreen)
{
    ui_->setupUi(this);
    ui_->contentWidget->setStyleSheet("QWidget#contentWidget { border-image: none; }");
    ui_->progressBar->setRange(0, 0);
    ui_->testNameLabel->clear();
    ui_->descriptionLabel->clear();
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::setTest(const QString& testName, const QString& imagePath)
{
    ui_->contentWidget->setStyleSheet("QWidget#contentWidget{border-image: url(" + imagePath +
                                      ") 0 0 0 0 stretch stretch;}");
    ui_->testNameLabel->setText(translate(testName));
    // The match is case-sensitive. For "cu_swarm_128k_off" the four suffix characters are cut and
    // "cu_swarm_128k" is translated into the description.
    if (testName.endsWith("_off"))
        ui_->descriptionLabel->setText(translate("TestLoading", {translate(testName.left(testName.size() - 4))}));
    else
        ui_->descriptionLabel->clear();
    ui_->loadingTextLabel->setText(translate("IsLoading", {QCoreApplication::applicationName()}));
    setProgress(0.0);
}

void LoadingScreen::setProgress(double share)
{
    QProgressBar* bar = ui_->progressBar;
    // Written as a negation so that NaN also ends here; a range of 0 to 0 is what makes
    // QProgressBar run as busy.
    if (!(share > 0.0)) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kProgressSteps);
    bar->setValue(static_cast<int>(std::min(share, 1.0) * kProgressSteps));
}
