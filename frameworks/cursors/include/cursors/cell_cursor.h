#pragma once

#include <string>

#include "cursors/cursor.h"
#include "cursors/variant.h"

namespace bsvc {

// The part of a cursor that every kind shares: position, attached model, text buffer and the
// typed reads, all over one Variant per cell of the current row.
class CellCursor : public Cursor {
public:
    int getType(int column) override;
    bool getBool(int column) override;
    std::int16_t getShort(int column) override;
    std::int32_t getInt(int column) override;
    std::int64_t getLong(int column) override;
    float getFloat(int column) override;
    double getDouble(int column) override;
    std::size_t getString(int column, const char*& text, std::size_t& length) override;
    bool isNull(int column) override;
    int getPosition() override;
    bool moveToPosition(int row) override;
    void setCallback(CursorCallback* callback) override;

protected:
    // The cell of the current row; throws std::out_of_range when there is no such row.
    virtual Variant currentCell(int column) const = 0;
    // Throws std::out_of_range unless 0 <= position < count.
    void requireRow(int count) const;

    CursorCallback* callback() const { return callback_; }
    int position() const { return position_; }

private:
    CursorCallback* callback_ = nullptr;
    int position_ = 0;
    std::string text_;
};

}  // namespace bsvc
