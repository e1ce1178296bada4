/*
 * Presents a service cursor as a Qt list. setCursor registers the model as the cursor's callback
 * and looks up once which column serves each role; data then moves the cursor to the row and reads
 * that column by its type. The cursor has a single current position, so each read must be preceded
 * by moveTo. Row changes and resets arrive through the callback methods and are passed on as Qt
 * signals.
 */
#include "foundation/cursor_list_model.h"

#include <QIcon>

#include <cstring>
#include <utility>

#include "foundation/builtin_resources.h"
#include "foundation/item_roles.h"

// icons of the rows ("asset:" paths)
GUI_BUILTIN_RESOURCES(gui_images);

namespace {

struct RoleColumn {
    int role;
    const char* column;
};

// A column may serve several roles: "icon" gives both the decoration and the plain path.
const RoleColumn kRoleColumns[] = {
    {Qt::DisplayRole, "title"},
    {Qt::DecorationRole, "icon"},
    {Qt::ToolTipRole, "description"},
    {Qt::CheckStateRole, "isChecked"},
    {IdRole, "_id"},
    {IconPathRole, "icon"},
    {GroupRole, "group"},
    {ValueRole, "value"},
    {MajorRole, "major"},
    {MinorRole, "minor"},
    {AttributesJsonRole, "attributesJson"},
    {RunaloneRole, "isRunalone"},
    {VariantOfRole, "variantOf"},
    {PrimaryScoreRole, "primaryScore"},
    {PrimaryUnitRole, "primaryUnit"},
    {SecondaryScoreRole, "secondaryScore"},
    {SecondaryUnitRole, "secondaryUnit"},
    {ScoreARole, "scoreA"},
    {ScoreBRole, "scoreB"},
    {DataRole, "data"},
    {MetricRole, "metric"},
    {UnitRole, "unit"},
    {IncompatibilityTextRole, "incompatibilityText"},
    {ApiRole, "api"},
};

}  // namespace

CursorListModel::CursorListModel(QObject* parent) : QAbstractListModel(parent) {}

CursorListModel::~CursorListModel()
{
    // The cursor is shared and may outlive the model, so it must not keep a pointer to it.
    if (cursor_) cursor_->setCallback(nullptr);
}

void CursorListModel::setCursor(std::shared_ptr<bsvc::Cursor> cursor)
{
    beginResetModel();
    // The old cursor is detached before it is replaced, or its later changes would still be
    // reported to this model.
    if (cursor_) cursor_->setCallback(nullptr);
    cursor_ = std::move(cursor);
    roleColumns_.clear();
    if (cursor_) {
        cursor_->setCallback(this);
        for (const RoleColumn& entry : kRoleColumns) {
            int column = columnByName(entry.column);
            // A role whose column is absent is left out, and data then returns an invalid value
            // for it.
            if (column >= 0) roleColumns_.insert(entry.role, column);
        }
    }
    endResetModel();
}

int CursorListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !cursor_) return 0;
    return cursor_->getCount();
}

bool CursorListModel::moveTo(const QModelIndex& index) const
{
    if (!cursor_ || !index.isValid() || index.row() >= cursor_->getCount()) return false;
    return cursor_->moveToPosition(index.row());
}

QVariant CursorListModel::columnText(const QModelIndex& index, const char* column) const
{
    if (!moveTo(index)) return QVariant();
    const int found = columnByName(column);
    if (found < 0) return QVariant();
    return QString::fromUtf8(cellBytes(found));
}

QVariant CursorListModel::data(const QModelIndex& index, int role) const
{
    if (!moveTo(index)) return QVariant();
    auto found = roleColumns_.constFind(role);
    if (found == roleColumns_.constEnd()) return QVariant();
    const int column = found.value();

    if (role == Qt::DecorationRole) {
        QString path = QString::fromUtf8(cellBytes(column));
        // Turns "asset:a.png" into ":a.png", the form of a Qt resource path.
        path.replace("asset:", ":");
        return QIcon(path);
    }
    // Handled before the type switch, since views expect a check state and not the column's raw
    // value.
    if (role == Qt::CheckStateRole) return cursor_->getBool(column) ? int(Qt::Checked) : int(Qt::Unchecked);

    // The type code picks the getter: 1 integer, 2 floating point, 3 UTF-8 text, 4 raw bytes;
    // others give an invalid value.
    switch (cursor_->getType(column)) {
    case 1: return QVariant(static_cast<qlonglong>(cursor_->getLong(column)));
    case 2: return QVariant(cursor_->getDouble(column));
    case 3: return QString::fromUtf8(cellBytes(column));
    case 4: return cellBytes(column);
    default: return QVariant();
    }
}

Qt::ItemFlags CursorListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags;
    if (!moveTo(index)) return flags;
    const int enabled = columnByName("isEnabled");
    // A null "isEnabled" counts as enabled, so only an explicit false disables the row.
    if (cursor_->isNull(enabled) || cursor_->getBool(enabled)) flags |= Qt::ItemIsEnabled;
    const int checked = columnByName("isChecked");
    // A null "isChecked" means the row has no check box, which differs from an unchecked one.
    if (!cursor_->isNull(checked)) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QHash<int, QByteArray> CursorListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    if (!cursor_) return names;
    // The keys are column numbers, not the ItemRole values that data takes.
    for (int column = 0; column < cursor_->getColumnCount(); ++column)
        names.insert(column, QByteArray(cursor_->getColumnName(column)));
    return names;
}

// Nothing to do, as Qt needs no notice before a data change.
void CursorListModel::rowsAboutToChange(int, int) {}

void CursorListModel::rowsChanged(int, int)
{
    // a change of no rows names no valid index: nothing to announce
    const int rows = rowCount();
    // The whole list is announced whatever range was reported; the empty role list means that any
    // role may have changed.
    if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, 0), {});
}

void CursorListModel::beginReset() { beginResetModel(); }

void CursorListModel::endReset() { endResetModel(); }

// Needs an attached cursor, so callers check for one first. The comparison is case-sensitive, and
// the first match wins.
int CursorListModel::columnByName(const char* name) const
{
    for (int column = 0; column < cursor_->getColumnCount(); ++column) {
        const char* columnName = cursor_->getColumnName(column);
        if (columnName && std::strcmp(columnName, name) == 0) return column;
    }
    return -1;
}

QByteArray CursorListModel::cellBytes(int column) const
{
    const char* text = nullptr;
    std::size_t length = 0;
    cursor_->getString(column, text, length);
    // The explicit length keeps zero bytes inside the data, and the constructor copies, so the
    // result stays valid when the cursor moves on.
    return QByteArray(text, static_cast<int>(length));
}
