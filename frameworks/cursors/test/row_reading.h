/*
 * Helpers that let tests read a record through a real ListCursor by column name. OneRow wraps a
 * single record, places the cursor on it and turns each name into an index before every read,
 * while columnNames lists the names straight from the record type.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cursors/list_cursor.h"

namespace cursor_test {

// Reads row 0 of a one-row cursor over the given record, the way the GUI models do.
template <typename T>
class OneRow {
public:
    explicit OneRow(T record) : cursor_(std::make_shared<bsvc::ListCursor<T>>())
    {
        cursor_->setRows({std::move(record)});
        cursor_->moveToPosition(0);
    }

    // Searches from the first column and returns the first match. An unknown name marks the test
    // as failed but does not stop it, so the read that follows uses column -1.
    int column(const std::string& name)
    {
        for (int c = 0; c < cursor_->getColumnCount(); ++c)
            if (name == cursor_->getColumnName(c)) return c;
        ADD_FAILURE() << "no column " << name;
        return -1;
    }
    std::string text(const std::string& name)
    {
        const char* t = nullptr;
        std::size_t length = 0;
        cursor_->getString(column(name), t, length);
        // Built from pointer and length, so zero bytes inside a value are kept.
        return std::string(t, length);
    }
    int type(const std::string& name) { return cursor_->getType(column(name)); }
    std::int64_t integer(const std::string& name) { return cursor_->getLong(column(name)); }
    double real(const std::string& name) { return cursor_->getDouble(column(name)); }
    // Gives direct access for tests that read by index or install other rows.
    bsvc::ListCursor<T>& cursor() { return *cursor_; }

private:
    std::shared_ptr<bsvc::ListCursor<T>> cursor_;
};

// Every column name in order.
template <typename T>
std::vector<std::string> columnNames()
{
    std::vector<std::string> names;
    // Needs just the static functions of T, so no record has to be built.
    for (int c = 0; c < T::columnCount(); ++c) names.emplace_back(T::columnName(c));
    return names;
}

}  // namespace cursor_test
