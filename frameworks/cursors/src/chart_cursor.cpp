/*
 * Presents a chart as rows: row 0 is the domain and row n is values()[n - 1], so there is one row
 * more than there are series. Cells are computed from the held chart when asked for, and setChart
 * replaces it between reset notices if a callback is set.
 */
#include "cursors/chart_cursor.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "cursors/row_columns.h"

namespace bsvc {

namespace {

const char* const kColumns[] = {"_id", "title", "data", "metric", "unit"};

// The values as consecutive 8-byte IEEE-754 doubles in little-endian order.
std::string littleEndianBytes(const std::vector<double>& values)
{
    std::string bytes(values.size() * 8, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &values[i], 8);
        // Shifting takes the lowest byte first whatever the host's byte order: 1.0 gives six zero
        // bytes, then F0 3F.
        for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    return bytes;
}

}  // namespace

const char* ChartCursor::getColumnName(int column) { return columnNameAt(kColumns, column); }

Cursor* ChartCursor::retainSelf()
{
    // The cursor now owns itself, so the raw pointer outlives the other owners. It must already be
    // held by a shared_ptr.
    self_ = shared_from_this();
    return this;
}

Variant ChartCursor::cell(int column) const
{
    int row = position();
    // Must precede the indexing below, which has no bounds check.
    requireRow(static_cast<int>(chart_.values().size()) + 1);
    const tfw::Samples& series = row == 0 ? chart_.domain() : chart_.values()[static_cast<std::size_t>(row - 1)];
    switch (column) {
    case 0: return Variant(static_cast<long long>(addressId(&series)));
    case 1: return series.name();
    case 2: return Variant(littleEndianBytes(series.values()), true);
    case 3: return row == 0 ? chart_.domain().name() : chart_.sampleAxis();
    default: return Variant();
    }
}

void ChartCursor::setChart(const tfw::Chart& chart)
{
    if (CursorCallback* listener = callback()) {
        listener->beginReset();
        chart_ = chart;
        listener->endReset();
    } else {
        chart_ = chart;
    }
}

}  // namespace bsvc
