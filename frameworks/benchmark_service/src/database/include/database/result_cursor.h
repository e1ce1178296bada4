#pragma once

#include <memory>

#include "cursors/cell_cursor.h"
#include "tfw/result.h"

namespace bsvc {

// One stored result group as rows for the result detail page: with n results, m flags and
// k charts, rows 0..n-1 are the results, n "Benchmark version", n+1 "Renderer", then one
// row per flag and one per chart. Columns "_id", "title", "major", "minor": a result's major is
// its score and its minor its unit, or, when it did not pass, its status key and the stored
// error text. GUI thread only.
class ResultCursor : public CellCursor, public std::enable_shared_from_this<ResultCursor> {
public:
    // Drops the reference taken by retain.
    void close() override;
    int getColumnCount() override;
    const char* getColumnName(int column) override;
    int getCount() override;

    // Keeps the cursor alive until close; returns it for the GUI. The cursor must be held
    // by a std::shared_ptr.
    Cursor* retain();
    // Installs the group, announced to the attached model as a reset.
    void setGroup(const tfw::ResultGroup& group);
    const tfw::ResultGroup& group() const { return group_; }

protected:
    // Cells outside the rows read as null.
    Variant currentCell(int column) const override;

private:
    tfw::ResultGroup group_;
    std::shared_ptr<ResultCursor> self_;
};

}  // namespace bsvc
