/*
 * Adapts the cursor list to configuration rows: some roles read other columns, and a check is
 * passed to the service rather than stored in the model.
 */
#include "foundation/configuration_list_model.h"

#include "foundation/item_roles.h"
#include "service_interface/benchmark_service.h"

ConfigurationListModel::ConfigurationListModel(QObject* parent) : CursorListModel(parent) {}

QVariant ConfigurationListModel::data(const QModelIndex& index, int role) const
{
    if (role == DeviceRowRole) return true;
    if (role == Qt::ToolTipRole) return columnText(index, "type");
    if (role == MajorRole) return columnText(index, "error");
    return CursorListModel::data(index, role);
}

Qt::ItemFlags ConfigurationListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = CursorListModel::flags(index);
    if (rowCount() == 1) flags &= ~Qt::ItemFlags(Qt::ItemIsEnabled);
    return flags;
}

bool ConfigurationListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Qt::Checked is 2, so a plain true, which converts to 1, is rejected like an uncheck.
    if (!index.isValid() || role != Qt::CheckStateRole || value.toInt() != Qt::Checked) return false;
    Q_ASSERT(service_);
    if (!service_) return false;
    // No dataChanged is emitted here, as the row itself has not changed yet.
    service_->selectConfiguration(data(index, IdRole).toInt());
    return true;
}
