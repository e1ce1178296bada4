/*
 * Offers a list of compute or graphics APIs as a flat, one-column Qt item model in which at most
 * one row is ticked. The constructor turns each text into a type and then an ApiItem, and an
 * exception from either step leaves no model. Views read rows through index and data. A write
 * through setData moves the tick, records that row's API as the selected one and then tells the
 * views.
 */
#include "widgets/api_model.h"

#include <stdexcept>

#include "foundation/item_roles.h"
#include "tfw/api_definition.h"

using tfw::ApiDefinition;

namespace {

const char* apiName(int api)
{
    switch (api) {
    case ApiDefinition::GL: return "OpenGL";
    case ApiDefinition::DX: return "DirectX 11";
    case ApiDefinition::METAL: return "Metal";
    case ApiDefinition::CL: return "OpenCL";
    case ApiDefinition::CUDA: return "Cuda";
    case ApiDefinition::VULKAN: return "Vulkan";
    case ApiDefinition::DX12: return "DirectX 12";
    // The cases match single types only, so a combined mask such as 16 | 64 ends here too; the
    // null makes the ApiItem constructor throw.
    default: return nullptr;
    }
}

}  // namespace

ApiItem::ApiItem(int api) : api(api)
{
    const char* known = apiName(api);
    if (!known) throw std::invalid_argument("invalid api type ApiItem::ApiItem(api)");
    name = known;
}

ApiModel::ApiModel(const std::vector<std::string>& apis) : selectedApi_(ApiDefinition::NOT_DEFINED)
{
    for (const std::string& api : apis) items_.push_back(std::make_unique<ApiItem>(ApiDefinition::typeFromString(api)));
}

ApiModel::~ApiModel() = default;

QModelIndex ApiModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) return QModelIndex();
    // The index carries a plain pointer to an item that items_ owns, and data casts it back, so an
    // index must not be used after its item is gone.
    return createIndex(row, column, items_[static_cast<std::size_t>(row)].get());
}

QModelIndex ApiModel::parent(const QModelIndex&) const { return QModelIndex(); }

int ApiModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this list, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ApiModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ApiModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const auto* item = static_cast<const ApiItem*>(index.internalPointer());
    switch (role) {
    case DeviceRowRole: return true;
    case Qt::CheckStateRole: return item->ticked ? int(Qt::Checked) : int(Qt::Unchecked);
    case Qt::DisplayRole: return QString::fromStdString(item->name);
    default: return QVariant();
    }
}

Qt::ItemFlags ApiModel::flags(const QModelIndex& index) const
{
    if (index.isValid()) return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index);
}

QVariant ApiModel::headerData(int, Qt::Orientation, int) const { return QVariant(); }

bool ApiModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount()) return false;
    for (auto& item : items_) item->ticked = false;
    ApiItem& written = *items_[static_cast<std::size_t>(index.row())];
    written.ticked = value.toBool();
    // The selection follows the written row even when the value is false: no row is ticked then,
    // yet selectedApi_ names that row's API.
    selectedApi_ = written.api;
    // Reports the whole column, since the row that lost its tick changed as well. The signal comes
    // last, so slots already read the new selectedApi_.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, 0));
    return true;
}
