/*
 * Builds the list of devices a user can choose from and gathers the API names found in their rows.
 * A reset clears the widgets and goes through the model once, skipping rows that are not devices.
 * The names outlive the reset, and the listener is told after the last row is in place, so it can
 * read both.
 */
#include "widgets/device_selector_scroll_widget.h"

#include <QAbstractItemModel>
#include <QLayout>

#include "foundation/item_roles.h"
#include "widgets/device_widget.h"

DeviceSelectorScrollWidget::DeviceSelectorScrollWidget(QWidget* parent) : ItemScrollWidget(parent)
{
    contentWidget()->setStyleSheet("border-width: 1px;");
    contentLayout()->setContentsMargins(2, 2, 2, 2);
}

DeviceSelectorScrollWidget::~DeviceSelectorScrollWidget() = default;

QList<QByteArray> DeviceSelectorScrollWidget::computeApis() const
{
    QList<QByteArray> compute;
    for (const QByteArray& api : apis_)
        if (api == "CUDA" || api == "CL" || api == "METAL") compute << api;
    return compute;
}

void DeviceSelectorScrollWidget::collectApis(const QString& apiText)
{
    for (const QString& part : apiText.split('|')) {
        // " cuda |GL" gives "cuda" and "GL". An empty text still splits into one empty part, so a
        // device without APIs adds the empty name.
        const QByteArray name = part.simplified().toUtf8();
        if (!apis_.contains(name)) apis_ << name;
    }
}

void DeviceSelectorScrollWidget::modelReset()
{
    // Unlike the base class this builds at once, even when hidden, because the names are needed
    // before the list is seen.
    QAbstractItemModel* const list = model();
    if (!list) return;
    clear();
    for (int row = 0; row < list->rowCount(); ++row) {
        const QModelIndex index = list->index(row, 0);
        if (!index.data(DeviceRowRole).toBool()) continue;
        collectApis(index.data(ApiRole).toString());
        addWidget(createDeviceWidget(index));
    }
    if (callback_ && !apis_.isEmpty()) {
        IDeviceSelectorCallBack* const callback = callback_;
        // Cleared before the call, so a reset started by the listener cannot call it a second
        // time.
        callback_ = nullptr;
        callback->onDevicesChanged();
    }
}

void DeviceSelectorScrollWidget::updateItemWidget(DeviceWidget* widget, const QModelIndex& index)
{
    // Leaves visibility and availability alone, which keeps unchosen devices on the list and
    // clickable.
    widget->setIndex(index);
    widget->setName(index.data(Qt::DisplayRole).toString().toUtf8());
    widget->setType(index.data(Qt::ToolTipRole).toString().toUtf8());
    widget->setComment(index.data(MajorRole).toString().toUtf8());
    widget->setChecked(index.data(Qt::CheckStateRole).toInt() == Qt::Checked);
}
