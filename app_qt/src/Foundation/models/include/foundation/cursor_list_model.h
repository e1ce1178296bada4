#pragma once

#include <QAbstractListModel>
#include <QHash>

#include <memory>

#include "cursors/cursor.h"

// A list model over one service cursor. Roles map to the cursor's columns by name (see
// ItemRole); the rows change only when the cursor reports new rows: as many as before is a
// change of all rows, any other count a reset.
class CursorListModel : public QAbstractListModel, public bsvc::CursorCallback {
    Q_OBJECT

public:
    explicit CursorListModel(QObject* parent = nullptr);
    ~CursorListModel() override;

    // Attaches the cursor (none when empty) in place of the previous one, as one reset.
    void setCursor(std::shared_ptr<bsvc::Cursor> cursor);
    const std::shared_ptr<bsvc::Cursor>& cursor() const { return cursor_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Column index to column name.
    QHash<int, QByteArray> roleNames() const override;

    void rowsAboutToChange(int first, int last) override;
    void rowsChanged(int first, int last) override;
    void beginReset() override;
    void endReset() override;

protected:
    // Moves the cursor to the index's row; false (nothing to read) for an invalid index or a
    // row outside the cursor's rows.
    bool moveTo(const QModelIndex& index) const;
    // The text of the index's row in the named column; invalid without such a row or column.
    QVariant columnText(const QModelIndex& index, const char* column) const;

private:
    int columnByName(const char* name) const;
    QByteArray cellBytes(int column) const;

    std::shared_ptr<bsvc::Cursor> cursor_;
    QHash<int, int> roleColumns_;
};
