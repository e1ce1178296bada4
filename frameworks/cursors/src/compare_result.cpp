/*
 * Serves one comparison as a row, joining the stored name parts with underscores to form its test
 * id and duel key.
 */
#include "cursors/compare_result.h"

#include "cursors/row_columns.h"

namespace bsvc {

namespace {
// The order must match the case numbers in cell, which are also the column indexes.
const char* const kColumns[] = {"_id",          "title",        "icon",        "api",            "testId",
                                "maxScore",     "primaryScore", "primaryUnit", "secondaryScore", "secondaryUnit"};

std::string withPart(std::string text, const std::string& part)
{
    // An empty part adds no underscore: base "a", no variant and subType "b" give "a_b".
    if (!part.empty()) text += "_" + part;
    return text;
}
}  // namespace

// The api and testBase are joined even if empty; only the variant is optional.
std::string CompareResult::testId() const { return withPart(api + "_" + testBase, variant); }

std::string CompareResult::duelKey() const { return withPart(withPart(testBase, variant), subType); }

const char* CompareResult::columnName(int column) { return columnNameAt(kColumns, column); }

Variant CompareResult::cell(int column) const
{
    switch (column) {
    case 0: return Variant(static_cast<long long>(id));
    case 1: return title;
    case 2: return icon;
    case 3: return api;
    case 4: return testId();
    case 5: return maxScore;
    case 6: return primaryScore;
    case 7: return primaryUnit;
    case 8: return secondaryScore;
    case 9: return secondaryUnit;
    default: return Variant();
    }
}

}  // namespace bsvc
