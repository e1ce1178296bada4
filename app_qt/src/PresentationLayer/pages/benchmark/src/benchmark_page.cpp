/*
 * Takes one window through test after test: startTest puts up the loading screen, replaces the
 * drawing surface and hands the new context to the service, onTestLoaded brings the surface to the
 * front, and the stop and skip handlers pass the user's requests on. Two flags tie these together:
 * busy_ holds back skips, and requested_ records that the current test has had its stop or skip.
 * startTest sets both afresh, so it has to come before onTestLoaded for every test. A timer
 * started by the first and stopped by the second copies the service's progress to the loading
 * screen.
 */
#include "presentation/benchmark_page.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "foundation/monitor_brightness.h"
#include "graphics/dx_bare_graphics_context.h"
#include "graphics/dx_win32_graphics_context.h"
#include "graphics/vulkan_graphics_context.h"
#include "hostapp/gl_widget.h"
#include "hostapp/gl_widget_format.h"
#include "hostapp/q_graphics_context.h"
#include "lx/log.h"
#include "lx/result.h"
#include "foundation/builtin_resources.h"
#include "presentation/loading_screen.h"
#include "service_interface/benchmark_service.h"
#include "tfw/descriptor.h"
#include "ui_BenchmarkPage.h"

GUI_BUILTIN_RESOURCES(page_images);

namespace QtUI {

namespace {

// the context type the page gives a bare Direct3D 12 context
constexpr std::int32_t kDx12BareContextType = 64;

// Fills one template for both buttons: "stop" gives the selector QPushButton#stopButton and the
// image retina_stop.png, so the name must match the button's object name and its image files.
QString retinaButtonStyleSheet(const QString& name)
{
    QString sheet =
        "QPushButton#<name>Button     {         border-image: url(:/retina_<name>.png) 0 0 0 0 stetch stretch;     "
        "}         QPushButton#<name>Button:hover     {         border-image: url(:/retina_<name>_hover.png) 0 0 0 0 "
        "stetch stretch;     }";
    return sheet.replace("<name>", name);
}

}  // namespace

BenchmarkPage::BenchmarkPage(QWidget* parent) : QWidget(parent), ui_(new Ui::BenchmarkPage)
{
    ui_->setupUi(this);
    // Needs no parent here: addWidget below makes the stacked widget its owner.
    loadingScreen_ = new LoadingScreen(nullptr);
    loadingScreen_->setObjectName("loadingScreen");
    ui_->stackedWidget->addWidget(loadingScreen_);

    ui_->topLine->hide();
    ui_->progressBar->setRange(0, 100);
    ui_->controlPanel->hide();
    setFocusPolicy(Qt::StrongFocus);

    if (devicePixelRatio() > 1) {
        ui_->logoLabel->setStyleSheet(
            "QLabel#logoLabel{ border-image: url(:/retina_logo.png) 0 0 0 0 stretch stretch; }");
        ui_->stopButton->setStyleSheet(retinaButtonStyleSheet("stop"));
        ui_->skipButton->setStyleSheet(retinaButtonStyleSheet("skip"));
    }

    connect(ui_->skipAction, &QAction::triggered, this, &BenchmarkPage::onSkipTriggered);
    connect(ui_->stopAction, &QAction::triggered, this, &BenchmarkPage::onStopTriggered);
    // An action's shortcut works only once the action is added to a widget; without these calls
    // the keys would not reach the two slots.
    addAction(ui_->skipAction);
    addAction(ui_->stopAction);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressPollMs);
    connect(progressTimer_, &QTimer::timeout, this, &BenchmarkPage::showLoadProgress);
}

BenchmarkPage::~BenchmarkPage() { context_.reset(); }

void BenchmarkPage::startTest(const char* titleKey, const char* loadingImagePath, const tfw::Graphics& graphics,
                              QThread* renderThread)
{
    // Skips wait for onTestLoaded, but a stop gets through from here on, since requestStop looks
    // at requested_ alone.
    busy_ = true;
    requested_ = false;
    loadingScreen_->setTest(QString::fromUtf8(titleKey), QString::fromUtf8(loadingImagePath));
    ui_->stackedWidget->setCurrentWidget(loadingScreen_);

    if (graphics.fullscreen()) {
        setCursor(Qt::BlankCursor);
        show();
        showFullScreen();
    } else {
        setCursor(Qt::ArrowCursor);
        show();
    }
    // Paints now instead of at the next event loop pass, which comes only after the surface below
    // has been made.
    repaint();
    setFocus();

    removeTestSurface();

    // a descriptor without graphics versions gets an OpenGL surface without a version request
    const int type = graphics.versions().empty() ? tfw::ApiDefinition::GL : graphics.versions().front().type();
    // The first listed version alone decides: GL 4.1 followed by ES 3.0 gets the OpenGL surface.
    // Metal makes neither widget nor context, so loadTest receives null.
    switch (type) {
    case tfw::ApiDefinition::DX:
    case tfw::ApiDefinition::DX12:
    case tfw::ApiDefinition::VULKAN: createNativeSurface(graphics, type); break;
    case tfw::ApiDefinition::METAL: break;
    default: createGlSurface(graphics, renderThread); break;
    }
    // createGlSurface leaves its own widget in front; this puts the loading screen back until
    // onTestLoaded.
    ui_->stackedWidget->setCurrentWidget(loadingScreen_);

    // A 640 x 400 page at ratio 2 is loaded as 1280 x 800.
    const int ratio = devicePixelRatio();
    if (service_) service_->loadTest(context_.get(), width() * ratio, height() * ratio);
    progressTimer_->start();
}

void BenchmarkPage::showLoadProgress()
{
    if (service_) loadingScreen_->setProgress(service_->testProgress());
}

void BenchmarkPage::removeTestSurface()
{
    if (testWidget_) {
        // removeWidget takes the widget out of the stack but leaves it alive, hence the delete.
        // The pointer must become null, because a Metal test that follows sets no new one and
        // onTestLoaded would use the deleted widget.
        ui_->stackedWidget->removeWidget(testWidget_);
        delete testWidget_;
        testWidget_ = nullptr;
    }
    context_.reset();
}

void BenchmarkPage::createNativeSurface(const tfw::Graphics& graphics, int type)
{
    auto* widget = new QWidget(this);
    testWidget_ = widget;
    ui_->stackedWidget->addWidget(widget);
    widget->setFixedSize(width(), height());
    // winId() gives the widget a native window at once, although it is still hidden behind the
    // loading screen; the contexts below are built on that handle.
    const auto handle = static_cast<NativeWindowHandle>(widget->winId());
    if (QWindow* window = widget->windowHandle()) window->resize(width(), height());

    const tfw::ApiDefinition& first = graphics.versions().front();
    if (type == tfw::ApiDefinition::DX) {
        lx::Result result;
        context_ = createDxWin32GraphicsContext(handle, graphics.deviceId(), graphics.config().vsync(), result);
        // The test is not called off here: context_ stays null and startTest passes that on to
        // loadTest.
        if (!context_) lx::log::logf(lx::log::kWarning, "No Direct3D context: %s", result.what());
    } else if (type == tfw::ApiDefinition::DX12) {
        context_ = std::make_unique<DxBareGraphicsContext>(handle, first.major(), first.minor(), kDx12BareContextType);
    } else {
        context_ = std::make_unique<WindowsVulkanGraphicsContext>(handle);
    }
}

void BenchmarkPage::createGlSurface(const tfw::Graphics& graphics, QThread* renderThread)
{
    auto* widget = new GLWidget(glWidgetFormat(graphics), this);
    ui_->stackedWidget->addWidget(widget);
    ui_->stackedWidget->setCurrentWidget(widget);
    // A Qt OpenGL context can be made current only in the thread it lives in, and has to be moved
    // from the thread it lives in now.
    if (renderThread) widget->context()->moveToThread(renderThread);
    context_ = std::make_unique<QGraphicsContext>(widget);
    testWidget_ = widget;
}

void BenchmarkPage::onTestLoaded()
{
    progressTimer_->stop();
    if (testWidget_) {
        testWidget_->resize(ui_->stackedWidget->size());
        ui_->stackedWidget->setCurrentWidget(testWidget_);
    }
    // If a stop went out during loading, requested_ is true and skips stay blocked; otherwise this
    // opens the way for Space.
    busy_ = requested_;
}

void BenchmarkPage::requestStop()
{
    // The first request of a test wins, be it stop or skip; only the next startTest clears the
    // flag.
    if (requested_) return;
    if (service_) service_->stopTests();
    requested_ = true;
    busy_ = true;
}

void BenchmarkPage::onStopTriggered() { requestStop(); }

void BenchmarkPage::onSkipTriggered()
{
    // busy_ covers both a test still loading and a request already sent. Setting requested_ below
    // keeps an Esc after Space from sending a stop as well.
    if (busy_) return;
    if (service_) service_->skipTest();
    requested_ = true;
    busy_ = true;
}

void BenchmarkPage::closeEvent(QCloseEvent* event)
{
    // the main window is hidden while tests run: this window stays until the run ends
    event->ignore();
    requestStop();
}

void BenchmarkPage::showEvent(QShowEvent* event)
{
    // Paired with the release in hideEvent, so the two overrides have to change together.
    DisplayKeepOn::acquire();
    QWidget::showEvent(event);
}

void BenchmarkPage::hideEvent(QHideEvent* event)
{
    DisplayKeepOn::release();
    QWidget::hideEvent(event);
}

// Without the QWidget handler, losing focus does not cause the repaint it would otherwise ask for.
void BenchmarkPage::focusOutEvent(QFocusEvent*) {}

void BenchmarkPage::changeEvent(QEvent*) {}

}  // namespace QtUI
