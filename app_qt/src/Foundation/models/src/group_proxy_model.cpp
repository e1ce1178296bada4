/*
 * Presents a flat list of tests as rows with a header in front of each run of tests that share a
 * group. regroup() computes the whole layout from the source. The two source slots store the
 * result in Private::rows, and data(), setData(), flags() and mapToSource() look rows up there
 * through cell(). Only row numbers and header check marks are cached; other values are read from
 * the source on demand. The layout is therefore valid only until the source next changes its rows,
 * and it is rebuilt on each modelReset and dataChanged.
 */
#include "foundation/group_proxy_model.h"

#include <vector>

#include "foundation/item_roles.h"
#include "foundation/text_helpers.h"

namespace {

struct GroupCell {
    // For a header, sourceRow is the first test of its run, from which the header takes its group
    // name and flags.
    int sourceRow = 0;
    int checkState = Qt::Unchecked;  // headers only
    bool isGroup = false;
};

using GroupRow = std::vector<GroupCell>;
using GroupRows = std::vector<GroupRow>;

}  // namespace

struct GroupProxyModel::Private {
    QAbstractItemModel* source = nullptr;
    GroupRows rows;
    bool hideEmptyGroups = false;

    QVariant sourceData(int row, int role) const { return source->index(row, 0).data(role); }

    // Returns null for an index outside the cached layout. Rows hold one cell while columnCount()
    // says two, so an index in column 1 is valid but finds nothing here.
    const GroupCell* cell(const QModelIndex& index) const
    {
        if (!source || !index.isValid() || index.row() >= static_cast<int>(rows.size())) return nullptr;
        const GroupRow& row = rows[static_cast<std::size_t>(index.row())];
        if (index.column() >= static_cast<int>(row.size())) return nullptr;
        return &row[static_cast<std::size_t>(index.column())];
    }

    GroupRows regroup() const;
};

GroupRows GroupProxyModel::Private::regroup() const
{
    GroupRows grouped;
    if (!source) return grouped;
    // Rows without a group give an invalid QVariant, which differs from this text, so they still
    // start with a header. A first group with exactly this text gets none.
    QVariant group = QString("XXX");
    for (int i = 0; i < source->rowCount(); ++i) {
        const QVariant g = sourceData(i, GroupRole);
        if (g != group) {
            group = g;
            grouped.push_back({GroupCell{i, Qt::Unchecked, true}});
        }
        grouped.push_back({GroupCell{i, Qt::Unchecked, false}});
    }

    // each header summarises the tests between it and the next header
    int tests = 0;
    int checked = 0;
    // Walking backwards means the counts for a run are complete when its header is reached. Three
    // tests with one checked arrive there as tests = 3, checked = 1 and give PartiallyChecked. A
    // header has at least one test behind it here, so 0 == 0 cannot pass for Checked.
    for (auto row = grouped.rbegin(); row != grouped.rend(); ++row) {
        for (auto cell = row->rbegin(); cell != row->rend(); ++cell) {
            if (!cell->isGroup) {
                ++tests;
                if (sourceData(cell->sourceRow, Qt::CheckStateRole).toInt() == Qt::Checked) ++checked;
                continue;
            }
            cell->checkState = tests == checked ? Qt::Checked : checked > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
            tests = checked = 0;
        }
    }

    // Runs after the summary, so header marks also count tests that are dropped here.
    if (hideEmptyGroups) {
        // Going from the end keeps the indexes still to be visited valid after an erase.
        for (std::size_t i = grouped.size(); i-- > 0;) {
            bool empty = true;
            for (const GroupCell& cell : grouped[i])
                empty = empty && sourceData(cell.sourceRow, MajorRole).toString() == "Results_NA";
            if (empty) grouped.erase(grouped.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return grouped;
}

GroupProxyModel::GroupProxyModel(QObject* parent) : QAbstractTableModel(parent), d_(new Private) {}

GroupProxyModel::~GroupProxyModel() = default;

void GroupProxyModel::setSourceModel(QAbstractItemModel* model)
{
    // Otherwise signals of the earlier source would keep rebuilding the rows.
    if (d_->source) disconnect(d_->source, nullptr, this, nullptr);
    d_->source = model;
    if (!model) return;
    // Connecting does not build rows; they appear with the source's next reset or change.
    connect(model, &QAbstractItemModel::dataChanged, this, &GroupProxyModel::sourceDataChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &GroupProxyModel::sourceModelReset);
}

void GroupProxyModel::setHideEmptyGroups(bool hide) { d_->hideEmptyGroups = hide; }

int GroupProxyModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !d_->source) return 0;
    return static_cast<int>(d_->rows.size());
}

int GroupProxyModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant GroupProxyModel::data(const QModelIndex& index, int role) const
{
    const GroupCell* cell = d_->cell(index);
    if (!cell) return QVariant();
    if (!cell->isGroup) return d_->sourceData(cell->sourceRow, role);
    switch (role) {
    case Qt::DisplayRole: return translate(d_->sourceData(cell->sourceRow, GroupRole).toString());
    case Qt::CheckStateRole: return cell->checkState;
    case GroupRole: return d_->sourceData(cell->sourceRow, GroupRole);
    case GroupRowRole: return true;
    default: return QVariant();
    }
}

bool GroupProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const GroupCell* cell = d_->cell(index);
    if (!cell) return false;
    if (cell->isGroup) {
        // The proxy changes nothing itself: the header's mark moves only when a listener updates
        // the source and its signal comes back.
        emit setGroupData(index, value, role);
        return true;
    }
    return d_->source->setData(d_->source->index(cell->sourceRow, 0), value, role);
}

Qt::ItemFlags GroupProxyModel::flags(const QModelIndex& index) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.flags() : Qt::ItemFlags();
}

QModelIndex GroupProxyModel::mapToSource(const QModelIndex& index) const
{
    const GroupCell* cell = d_->cell(index);
    return cell ? d_->source->index(cell->sourceRow, 0) : QModelIndex();
}

QHash<int, QByteArray> GroupProxyModel::roleNames() const
{
    return d_->source ? d_->source->roleNames() : QHash<int, QByteArray>();
}

void GroupProxyModel::sourceModelReset()
{
    beginResetModel();
    d_->rows = d_->regroup();
    endResetModel();
}

// The changed range is ignored because one test's mark can also alter its header further up. With
// an equal row count, all rows are announced.
void GroupProxyModel::sourceDataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>& roles)
{
    GroupRows rows = d_->regroup();
    if (rows.size() != d_->rows.size()) {
        // views must learn the new row count: a change of all rows would leave them stale
        beginResetModel();
        d_->rows.swap(rows);
        endResetModel();
        return;
    }
    d_->rows.swap(rows);
    // With no rows the last index would be row -1, which is no valid range.
    if (!d_->rows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(d_->rows.size()) - 1, 0), roles);
}
