#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "widgets/api_model.h"
#include "widgets/device_selector_scroll_widget.h"

class QAbstractItemModel;
class QCloseEvent;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class ApiSelector;
}

namespace QtUI {

// Hands a (re)started service to the pages and list models: the main window.
class ServiceHolder {
public:
    virtual void setService(bsvc::BenchmarkService* service) = 0;

protected:
    ~ServiceHolder() = default;
};

}  // namespace QtUI

// The panel choosing the compute API and the device configuration: the compute APIs the
// configurations offer, then the configurations. Choosing an API restarts the service with
// that API as its compute mask (graphics mask 512 unless set) and hands it to the holder
// again. When the device list first knows API names, the first one is applied 20 ms later.
// The restart runs after the click that asked for it has returned, under a wait cursor, and
// never while the holder says tests run (it then waits for the run to end). GUI thread only.
class ApiSelector : public QWidget, public IDeviceSelectorCallBack {
    Q_OBJECT

public:
    // Neither the service nor the holder is owned.
    ApiSelector(bsvc::BenchmarkService* service, QtUI::ServiceHolder* mainWindow, QWidget* parent = nullptr);
    ~ApiSelector() override;

    // Not owned; its configuration rows are the devices. Fixes a parent widget's width at 700.
    void setDeviceModel(QAbstractItemModel* model);
    void setGraphicsApiMask(int mask) { graphicsApiMask_ = mask; }
    // Widens the selector and its parent to 700 and shows it.
    void showSelector();
    // stop, start(graphics mask, computeApiMask), then the holder's setService.
    void restartWithApi(int computeApiMask);

    void onDevicesChanged() override;

    // Null before the first device notice.
    ApiModel* apiModel() const { return apiModel_.get(); }
    DeviceSelectorScrollWidget* deviceList() const { return deviceList_; }
    DeviceSelectorScrollWidget* apiList() const { return apiList_; }
    // A restart asked for and not yet run.
    bool restartPending() const { return pendingMask_ != 0; }
    // A restart is on its way: the automatic first one, or one asked for.
    bool restartScheduled() const { return restartPending() || restartTimer_.isActive(); }
    // How many restarts have run.
    int restartCount() const { return restartCount_; }

    // While it answers true, restarts wait (the service is running tests).
    void setBusyCheck(std::function<bool()> busy) { busy_ = std::move(busy); }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void modelReset();
    void onApiSelected(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void delayedRestart();
    void runPendingRestart();

private:
    void scheduleRestart(int computeApiMask);

    std::unique_ptr<Ui::ApiSelector> ui_;
    bsvc::BenchmarkService* service_;
    QtUI::ServiceHolder* mainWindow_;
    DeviceSelectorScrollWidget* deviceList_;
    DeviceSelectorScrollWidget* apiList_;
    std::unique_ptr<ApiModel> apiModel_;
    QRect parentGeometry_;
    QTimer restartTimer_;
    int graphicsApiMask_ = 512;
    // the compute mask of the scheduled restart; 0 when none is scheduled
    int pendingMask_ = 0;
    int restartCount_ = 0;
    QTimer pendingTimer_;
    std::function<bool()> busy_;
};
