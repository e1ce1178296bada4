/*
 * Reads cells of the current row as plain C++ types. The getters fetch a Variant through
 * currentCell and leave the conversion to it, so asking for the wrong type gives a default such as
 * 0. moveToPosition chooses the row beforehand, and requireRow lets a cell lookup refuse a
 * position outside the rows.
 */
#include "cursors/cell_cursor.h"

#include <stdexcept>
#include <string>

namespace bsvc {

void CellCursor::requireRow(int count) const
{
    if (position_ < 0 || position_ >= count)
        throw std::out_of_range("cursor position " + std::to_string(position_) + " outside "
                                + std::to_string(count) + " rows");
}

int CellCursor::getType(int column) { return currentCell(column).type; }

bool CellCursor::getBool(int column) { return currentCell(column).toBool(); }

std::int16_t CellCursor::getShort(int column)
{
    // Narrowing keeps the low 16 bits, so 65537 reads as 1.
    return static_cast<std::int16_t>(currentCell(column).toInt());
}

std::int32_t CellCursor::getInt(int column)
{
    return static_cast<std::int32_t>(currentCell(column).toInt());
}

std::int64_t CellCursor::getLong(int column) { return currentCell(column).toInt(); }

float CellCursor::getFloat(int column) { return static_cast<float>(currentCell(column).toDouble()); }

double CellCursor::getDouble(int column) { return currentCell(column).toDouble(); }

std::size_t CellCursor::getString(int column, const char*& text, std::size_t& length)
{
    // Kept in a member because the caller gets a bare pointer, which is good only until the next
    // getString on this cursor, whatever the column.
    text_ = currentCell(column).toString();
    text = text_.c_str();
    length = text_.size();
    return length;
}

bool CellCursor::isNull(int column) { return currentCell(column).type == Variant::Null; }

int CellCursor::getPosition() { return position_; }

bool CellCursor::moveToPosition(int row)
{
    // Stored even when out of range: a failed move does not keep the previous row.
    position_ = row;
    return row >= 0 && row < getCount();
}

void CellCursor::setCallback(CursorCallback* callback) { callback_ = callback; }

}  // namespace bsvc
