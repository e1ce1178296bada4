/*
 * Shows a list of APIs above a list of devices and restarts the benchmark service with the API the
 * user ticks. The device list calls onDevicesChanged, which builds the API model, ticks its first
 * row and starts restartTimer_ for the first restart. Later ticks arrive through onApiSelected.
 * Both paths store a mask in pendingMask_ and pass through runPendingRestart, which holds the
 * restart back while busy_ says so.
 */
#include "widgets/api_selector.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "lx/log.h"
#include "foundation/builtin_resources.h"
#include "foundation/text_helpers.h"
#include "service_interface/benchmark_service.h"
#include "ui_ApiSelector.h"

GUI_BUILTIN_RESOURCES(gui_images);

namespace {

constexpr int kWidth = 700;
constexpr int kClosedWidth = 10;
constexpr int kFirstRestartDelayMs = 20;
// how often a restart that waits for a test run looks again
constexpr int kBusyRetryMs = 100;
const char* const kLabelStyle = "color: #727272; font-size: 15px; font-weight: bold;";

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(kLabelStyle);
    return label;
}

}  // namespace

ApiSelector::ApiSelector(bsvc::BenchmarkService* service, QtUI::ServiceHolder* mainWindow, QWidget* parent)
    : QWidget(parent), ui_(new Ui::ApiSelector), service_(service), mainWindow_(mainWindow)
{
    ui_->setupUi(this);
    QLabel* apiLabel = sectionLabel(translate("Select API"), this);
    QLabel* deviceLabel = sectionLabel(translate("Select Device"), this);
    deviceList_ = new DeviceSelectorScrollWidget(this);
    apiList_ = new DeviceSelectorScrollWidget(this);
    layout()->addWidget(apiLabel);
    layout()->addWidget(apiList_);
    layout()->addWidget(deviceLabel);
    layout()->addWidget(deviceList_);
    setFixedWidth(kWidth);
    graphicsApiMask_ = 512;

    // One shot for each start: runPendingRestart starts the timer again itself while it has to
    // wait.
    pendingTimer_.setSingleShot(true);
    connect(&pendingTimer_, &QTimer::timeout, this, &ApiSelector::runPendingRestart);
}

ApiSelector::~ApiSelector() = default;

void ApiSelector::setDeviceModel(QAbstractItemModel* model)
{
    deviceList_->setModel(model);
    if (QWidget* parent = parentWidget()) {
        // Remembered before the parent is widened, because closeEvent gives the parent this width
        // back.
        parentGeometry_ = parent->geometry();
        parent->setFixedWidth(kWidth);
    }
    deviceList_->setCallBack(this);
    connect(model, &QAbstractItemModel::dataChanged, this, &ApiSelector::dataChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &ApiSelector::modelReset);
}

void ApiSelector::showSelector()
{
    if (QWidget* parent = parentWidget()) {
        setFixedWidth(kWidth);
        parent->setFixedWidth(kWidth);
    }
    show();
}

void ApiSelector::closeEvent(QCloseEvent* event)
{
    setFixedWidth(kClosedWidth);
    hide();
    if (QWidget* parent = parentWidget()) parent->setFixedWidth(parentGeometry_.width());
    QWidget::closeEvent(event);
}

void ApiSelector::onDevicesChanged()
{
    std::vector<std::string> apis;
    for (const QByteArray& api : deviceList_->computeApis()) apis.push_back(api.toStdString());
    apiModel_ = std::make_unique<ApiModel>(apis);
    const bool anyApi = apiModel_->rowCount() > 0;
    // Ticked before dataChanged is connected below, so this write does not go through
    // onApiSelected; the first restart comes from restartTimer_ alone.
    if (anyApi) apiModel_->setData(apiModel_->index(0, 0), true, Qt::CheckStateRole);
    apiList_->setModel(apiModel_.get());
    apiList_->modelReset();
    if (!anyApi) {
        // configurations without a compute API: nothing to choose, the service keeps its masks
        lx::log::logf(lx::log::kInfo, "API selector: the configurations offer no compute API");
        return;
    }
    connect(apiModel_.get(), &QAbstractItemModel::dataChanged, this, &ApiSelector::onApiSelected);
    connect(&restartTimer_, &QTimer::timeout, this, &ApiSelector::delayedRestart);
    restartTimer_.start(kFirstRestartDelayMs);
}

void ApiSelector::dataChanged(const QModelIndex&, const QModelIndex&) {}

void ApiSelector::modelReset() {}

void ApiSelector::onApiSelected(const QModelIndex&, const QModelIndex&)
{
    // after the click that ticked the row has returned
    scheduleRestart(apiModel_->selectedApi());
}

void ApiSelector::delayedRestart()
{
    restartTimer_.stop();
    // Without this, the next onDevicesChanged would add a second connection and delayedRestart
    // would run twice for one timeout.
    disconnect(&restartTimer_, nullptr, this, nullptr);
    scheduleRestart(apiModel_->selectedApi());
    // Runs at once instead of waiting for pendingTimer_, which runPendingRestart then stops or
    // sets to the retry delay.
    runPendingRestart();
}

// Keeps only the latest mask. If 64 and then 16 are requested before the timer fires, the service
// is restarted once, with 16. The zero delay means that the restart waits for the event loop.
void ApiSelector::scheduleRestart(int computeApiMask)
{
    pendingMask_ = computeApiMask;
    pendingTimer_.start(0);
}

void ApiSelector::runPendingRestart()
{
    // 0 stands for no restart pending.
    if (pendingMask_ == 0) return;
    // Without a busy check installed the restart goes ahead. When busy, pendingMask_ stays set, so
    // the retry still knows what to start.
    if (busy_ && busy_()) {
        pendingTimer_.start(kBusyRetryMs);
        return;
    }
    pendingTimer_.stop();
    const int mask = pendingMask_;
    // Cleared before the restart, so that a request made while it runs is kept and not wiped
    // afterwards.
    pendingMask_ = 0;
    restartWithApi(mask);
}

void ApiSelector::restartWithApi(int computeApiMask)
{
    if (!service_) return;
    ++restartCount_;
    // Qt stacks override cursors, so this call needs its restore below on every way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    service_->stop();
    service_->start(graphicsApiMask_, computeApiMask);
    QApplication::restoreOverrideCursor();
    // Handed over only after start, so the main window receives the service already restarted with
    // the new masks.
    if (mainWindow_) mainWindow_->setService(service_);
}
