#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <vector>

// One row of the API list: an API type bit and its display name.
struct ApiItem {
    // Throws std::invalid_argument for a value that is not one of the named single bits
    // (GL, DX, METAL, CL, CUDA, VULKAN, DX12).
    explicit ApiItem(int api);

    int api;
    std::string name;
    bool ticked = false;
};

// The flat list behind the API selector's API rows, shown as device-style rows. Writing a row
// (any role) ticks it alone, or unticks every row when the value is false, and makes its API
// the selected one. GUI thread only.
class ApiModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // API type names ("CL", "CUDA", ...); throws std::runtime_error for an unknown name and
    // std::invalid_argument for a type the list has no name for.
    explicit ApiModel(const std::vector<std::string>& apis);
    ~ApiModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The API of the row written last; NOT_DEFINED (512, no filter) before the first write.
    int selectedApi() const { return selectedApi_; }

private:
    std::vector<std::unique_ptr<ApiItem>> items_;
    int selectedApi_;
};
