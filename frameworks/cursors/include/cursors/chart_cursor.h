#pragma once

#include <memory>

#include "cursors/cell_cursor.h"
#include "tfw/chart.h"

namespace bsvc {

// A cursor over one chart: row 0 is the domain series, row k the value series k - 1.
// Columns "_id", "title", "data" (the values as little-endian doubles), "metric", "unit" (null).
class ChartCursor : public CellCursor, public std::enable_shared_from_this<ChartCursor> {
public:
    void close() override { self_.reset(); }
    int getColumnCount() override { return 5; }
    const char* getColumnName(int column) override;
    int getCount() override { return static_cast<int>(chart_.values().size()) + 1; }

    Cursor* retainSelf();
    // The cell of the current row; throws std::out_of_range outside the rows.
    Variant cell(int column) const;
    // GUI thread only; always announced as a reset.
    void setChart(const tfw::Chart& chart);

protected:
    Variant currentCell(int column) const override { return cell(column); }

private:
    std::shared_ptr<ChartCursor> self_;
    tfw::Chart chart_;
};

}  // namespace bsvc
