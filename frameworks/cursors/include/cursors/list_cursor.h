#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "cursors/cell_cursor.h"

namespace bsvc {

// A cursor over a vector of row records. A row type T provides
//   static int columnCount();
//   static const char* columnName(int column);   // "" outside the columns
//   Variant cell(int column) const;              // Null outside the columns
// The cursor is always created with std::make_shared; retainSelf keeps it alive for the
// GUI until close.
template <typename T>
class ListCursor : public CellCursor, public std::enable_shared_from_this<ListCursor<T>> {
public:
    using Rows = std::vector<T>;
    using Query = std::function<Rows()>;

    void close() override { self_.reset(); }
    int getColumnCount() override { return T::columnCount(); }
    const char* getColumnName(int column) override { return T::columnName(column); }
    int getCount() override { return static_cast<int>(rows_.size()); }

    void setQuery(Query query) { query_ = std::move(query); }
    const Query& query() const { return query_; }

    Cursor* retainSelf()
    {
        self_ = this->shared_from_this();
        return this;
    }

    // GUI thread only. Same row count: a change of all rows; another count: a reset.
    void setRows(Rows rows)
    {
        CursorCallback* listener = callback();
        if (!listener) {
            rows_.swap(rows);
            return;
        }
        int n = static_cast<int>(rows.size());
        if (n == getCount()) {
            listener->rowsAboutToChange(0, n - 1);
            rows_.swap(rows);
            listener->rowsChanged(0, n - 1);
        } else {
            listener->beginReset();
            rows_.swap(rows);
            listener->endReset();
        }
    }

protected:
    Variant currentCell(int column) const override
    {
        requireRow(static_cast<int>(rows_.size()));
        return rows_[static_cast<std::size_t>(position())].cell(column);
    }

private:
    std::shared_ptr<ListCursor> self_;
    Rows rows_;
    Query query_;
};

}  // namespace bsvc
