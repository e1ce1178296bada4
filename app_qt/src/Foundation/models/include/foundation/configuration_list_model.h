#pragma once

#include "foundation/cursor_list_model.h"

namespace bsvc {
class BenchmarkService;
}  // namespace bsvc

// The device configurations. Checking a row asks the service to select that configuration;
// the check mark follows when the service refreshes the cursor. A single configuration is
// shown disabled: there is nothing to choose.
class ConfigurationListModel : public CursorListModel {
    Q_OBJECT

public:
    explicit ConfigurationListModel(QObject* parent = nullptr);

    void setService(bsvc::BenchmarkService* service) { service_ = service; }

    // DeviceRowRole is true for every index. Device rows read their type picture from the tool
    // tip ("type") and their comment from MajorRole ("error", a dictionary key).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only checking counts; returns whether the choice went to the service.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    bsvc::BenchmarkService* service_ = nullptr;
};
