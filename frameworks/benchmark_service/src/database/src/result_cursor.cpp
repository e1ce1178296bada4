/*
 * Presents a benchmark result group as a flat table for a cursor reader. Rows come in a fixed
 * order: results, two header rows, flags, then charts, and a cell is computed from the group when
 * asked for, so no table is stored. The count and the cell lookup must agree on that order and on
 * the sizes.
 */
#include "database/result_cursor.h"

#include <string>

#include "cursors/result_item.h"

namespace bsvc {

namespace {

const char* const kColumns[] = {"_id", "title", "major", "minor"};
constexpr int kColumnCount = 4;
constexpr int kHeaderRows = 2;

}  // namespace

// Dropping the self-reference may destroy the cursor, so it must not be touched after this call.
void ResultCursor::close() { self_.reset(); }

int ResultCursor::getColumnCount() { return kColumnCount; }

const char* ResultCursor::getColumnName(int column)
{
    return column >= 0 && column < kColumnCount ? kColumns[column] : "";
}

int ResultCursor::getCount()
{
    return static_cast<int>(group_.results().size() + kHeaderRows + group_.flags().size() +
                            group_.charts().size());
}

// Keeps the cursor alive through a reference to itself until close(). The object must already be
// owned by a shared_ptr, or shared_from_this() throws.
Cursor* ResultCursor::retain()
{
    self_ = shared_from_this();
    return this;
}

void ResultCursor::setGroup(const tfw::ResultGroup& group)
{
    CursorCallback* listener = callback();
    if (listener) listener->beginReset();
    group_ = group;
    if (listener) listener->endReset();
}

Variant ResultCursor::currentCell(int column) const
{
    const int row = position();
    const auto& results = group_.results();
    const int n = static_cast<int>(results.size());
    const int m = static_cast<int>(group_.flags().size());
    const int k = static_cast<int>(group_.charts().size());
    // With 3 results, 1 flag and 2 charts, rows 0-2 are results, 3-4 headers, 5 the flag and 6-7
    // charts; row 8 is empty.
    if (row < 0 || row >= n + kHeaderRows + m + k) return Variant();
    if (column == 0) return Variant(static_cast<long long>(row));

    if (row < n) {
        const tfw::Result& result = results[static_cast<std::size_t>(row)];
        // a result that did not pass shows its status and the stored reason, not a score
        const std::string status = statusKey(result.status());
        switch (column) {
        case 1: return Variant(result.resultId());
        case 2: return status.empty() ? Variant(result.score()) : Variant(status);
        case 3: return Variant(status.empty() ? result.unit() : result.errorString());
        default: return Variant();
        }
    }
    if (row < n + kHeaderRows) {
        const bool version = row == n;
        if (column == 1) return Variant(version ? "Benchmark version" : "Renderer");
        if (column != 2) return Variant();
        // The headers are read from the first result, so an empty group gives empty text here.
        if (n == 0) return Variant(std::string());
        return Variant(version ? results[0].benchmarkVersion() : results[0].gfxResult().renderer());
    }
    const int flag = row - n - kHeaderRows;
    if (flag < m) {
        if (column == 1) return Variant("*");
        if (column == 2) return Variant(group_.flags()[static_cast<std::size_t>(flag)]);
        return Variant();
    }
    if (column == 1) return Variant(group_.charts()[static_cast<std::size_t>(flag - m)].chartId());
    return Variant();
}

}  // namespace bsvc
