#pragma once

#include <QByteArray>
#include <QList>

#include "widgets/item_scroll_widget.h"

// Told once that a device list knows API names.
class IDeviceSelectorCallBack {
public:
    virtual void onDevicesChanged() = 0;

protected:
    ~IDeviceSelectorCallBack() = default;
};

// The list of selectable devices: one DeviceWidget, shown and enabled, per DeviceRowRole row of
// its model (those rows come first in the model: updates find widgets by position); other
// rows are left out. While it builds its rows it collects the names in their "api" texts
// ("|"-separated, white space simplified, case-sensitive), never forgetting one, and at the end
// of the first reset that knows any name it calls its listener once.
class DeviceSelectorScrollWidget : public ItemScrollWidget {
    Q_OBJECT

public:
    explicit DeviceSelectorScrollWidget(QWidget* parent = nullptr);
    ~DeviceSelectorScrollWidget() override;

    // Not owned; must outlive its call.
    void setCallBack(IDeviceSelectorCallBack* callback) { callback_ = callback; }
    // The collected names that are compute APIs ("CUDA", "CL", "METAL"), in collection order.
    QList<QByteArray> computeApis() const;
    // Every name collected, in order.
    const QList<QByteArray>& apis() const { return apis_; }

    void modelReset() override;
    // Name, type, comment and check; every device row stays shown and enabled.
    void updateItemWidget(DeviceWidget* widget, const QModelIndex& index) override;

private:
    void collectApis(const QString& apiText);

    QList<QByteArray> apis_;
    IDeviceSelectorCallBack* callback_ = nullptr;
};
