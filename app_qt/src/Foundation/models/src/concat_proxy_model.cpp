/*
 * Joins several models into one table by counting through their rows on every call; nothing is
 * cached, so the sources remain the only store of data. Reads, writes and flags first go through
 * mapToSource and are then answered by the source found. Source signals come back as whole-table
 * changes or resets.
 */
#include "foundation/concat_proxy_model.h"

#include <algorithm>

ConcatProxyModel::ConcatProxyModel(QObject* parent) : QAbstractTableModel(parent) {}

void ConcatProxyModel::addSourceModel(QAbstractItemModel* model)
{
    // Only these two signals are followed, so a source has to announce a changed number of rows by
    // a reset.
    connect(model, &QAbstractItemModel::dataChanged, this, &ConcatProxyModel::sourceDataChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &ConcatProxyModel::sourceModelReset);
    beginResetModel();
    sources_.append(model);
    endResetModel();
}

int ConcatProxyModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    int rows = 0;
    for (const QAbstractItemModel* source : sources_) rows += source->rowCount();
    return rows;
}

int ConcatProxyModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    int columns = 0;
    for (const QAbstractItemModel* source : sources_) columns = std::max(columns, source->columnCount());
    return columns;
}

// Subtracts each source's row count until the row falls inside one. With sources of 3 and 4 rows,
// row 5 is row 2 of the second, and row 7 lies past the end and maps to nothing.
QModelIndex ConcatProxyModel::mapToSource(const QModelIndex& index) const
{
    if (!index.isValid()) return QModelIndex();
    int row = index.row();
    for (const QAbstractItemModel* source : sources_) {
        const int rows = source->rowCount();
        if (row < rows) return source->index(row, index.column());
        row -= rows;
    }
    return QModelIndex();
}

QVariant ConcatProxyModel::data(const QModelIndex& index, int role) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.data(role) : QVariant();
}

bool ConcatProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex source = mapToSource(index);
    if (!source.isValid()) return false;
    // An index hands out its model as const, but the sources were added as non-const pointers, so
    // the cast is allowed.
    return const_cast<QAbstractItemModel*>(source.model())->setData(source, value, role);
}

Qt::ItemFlags ConcatProxyModel::flags(const QModelIndex& index) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.flags() : Qt::ItemFlags();
}

QHash<int, QByteArray> ConcatProxyModel::roleNames() const
{
    return sources_.isEmpty() ? QHash<int, QByteArray>() : sources_.first()->roleNames();
}

void ConcatProxyModel::sourceDataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>& roles)
{
    const int rows = rowCount();
    const int columns = columnCount();
    // The source's own range is not translated. An empty table has no valid corner index, so
    // nothing is emitted.
    if (rows > 0 && columns > 0) emit dataChanged(index(0, 0), index(rows - 1, columns - 1), roles);
}

void ConcatProxyModel::sourceModelReset()
{
    // The source already has its new rows when modelReset arrives, so nothing needs doing between
    // the two calls.
    beginResetModel();
    endResetModel();
}
