/*
 * Sets two scores of the same test side by side as a row; the title, icon and unit come from a
 * result item when the row is built.
 */
#include "cursors/duel_item.h"

#include "cursors/result_item.h"
#include "cursors/row_columns.h"

namespace bsvc {

namespace {
const char* const kColumns[] = {"_id", "title", "icon", "unit", "scoreA", "scoreB"};

// A negative score stands for a missing one and becomes a null cell, while 0 stays a score. NaN
// fails the comparison and becomes null too.
Variant scoreCell(double score) { return score >= 0 ? Variant(score) : Variant(); }
}  // namespace

DuelItem::DuelItem(const ResultItem& item, double a, double b)
    : id(item.id()), title(item.title()), icon(item.icon()), unit(item.primaryUnit()), scoreA(a), scoreB(b)
{
}

const char* DuelItem::columnName(int column) { return columnNameAt(kColumns, column); }

Variant DuelItem::cell(int column) const
{
    switch (column) {
    case 0: return Variant(static_cast<long long>(id));
    case 1: return title;
    case 2: return icon;
    case 3: return unit;
    case 4: return scoreCell(scoreA);
    case 5: return scoreCell(scoreB);
    default: return Variant();
    }
}

}  // namespace bsvc
