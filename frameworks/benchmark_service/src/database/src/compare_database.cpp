// The compare database: a plain SQLite file of other devices' top results, attached to the
// results database connection. Its tables are addressed by their bare names.
#include <string>
#include <vector>

#include <sqlcipher/sqlite3.h>

#include "cursors/result_item.h"
#include "data_gateway_impl.h"
#include "database/compare_selection.h"
#include "database/data_gateway.h"
#include "statement.h"

namespace bsvc {

namespace {

// readRows takes these columns by position, so the two must change together. The inner join drops
// a result whose device row is missing.
const char* const kRowColumns =
    "SELECT device.name, device.image, result.score, result.fps, result.api,         result.test_base, "
    "result.variant, result.sub_type, result._id FROM result JOIN device ON result.device_id = device._id ";
// Takes parameters 1 to 3, which bindSelection fills; a further placeholder, such as the device
// filter, starts at 4.
const char* const kSelectionFilter =
    "WHERE (result.test_base = ?) AND (result.variant = ?) AND (result.sub_type = ?) ";
// Has no placeholder, so adding it leaves the parameter numbers alone. A row whose form_factor is
// NULL is hidden too, since the comparison is not true for it.
const char* const kHideDesktop = "AND (device.form_factor != 'desktop') ";

void bindSelection(Statement& statement, const CompareSelection& selection)
{
    statement.bindText(1, selection.testBase);
    statement.bindText(2, selection.variant);
    statement.bindText(3, selection.subType);
}

// Every row of a statement over kRowColumns; a negative maximum gives each row its own score.
std::vector<CompareResult> readRows(Statement& statement, double maximum)
{
    std::vector<CompareResult> rows;
    while (statement.step()) {
        CompareResult row;
        row.title = statement.columnText(0);
        row.icon = statement.columnText(1);
        row.primaryScore = statement.columnDouble(2);
        row.maxScore = maximum >= 0 ? maximum : row.primaryScore;
        row.secondaryScore = statement.columnDouble(3);
        row.api = statement.columnText(4);
        row.testBase = statement.columnText(5);
        row.setVariant(statement.columnText(6));
        row.subType = statement.columnText(7);
        row.id = statement.columnInt64(8);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// SQLite looks up a bare table name in the main database before the attached ones, so the results
// database must not get a table named result or device. Needs an open connection; attaching a
// second time under the same name fails.
void DataGateway::attachCompareDatabase(const std::string& path)
{
    execute(impl_->open(), "ATTACH DATABASE " + quoteLiteral(path) + " AS CompareDatabase");
}

std::vector<CompareResult> DataGateway::getCompareResults(const ResultItem& best, const std::string& deviceFilter,
                                                          bool hideDesktop)
{
    sqlite3* db = impl_->open();
    const CompareSelection selection = CompareSelection::of(best);
    const std::string desktop = hideDesktop ? kHideDesktop : "";

    // The maximum ignores the device filter, so narrowing the list keeps the scale: with scores
    // 900 and 600 and a filter matching just the second, that row has score 600 and maxScore 900.
    double maximum = -1.0;
    {
        Statement statement(db, std::string("SELECT max(result.score) FROM result JOIN device ON result.device_id = "
                                            "device._id ") +
                                    kSelectionFilter + desktop);
        bindSelection(statement, selection);
        if (statement.step()) maximum = statement.columnDouble(0);  // NULL reads as 0.0
    }

    // The filter text is bound: it can hold any character without changing the query.
    Statement statement(db, std::string(kRowColumns) + kSelectionFilter +
                                "AND (device.name LIKE '%' || ? || '%') " + desktop + "ORDER BY result.score DESC");
    bindSelection(statement, selection);
    // An empty filter gives the pattern '%%', which matches every device name.
    statement.bindText(4, deviceFilter);
    return readRows(statement, maximum);
}

// Matches api and name exactly; there is no ORDER BY, so the order of the rows is not fixed.
std::vector<CompareResult> DataGateway::getDuelResults(const std::string& api, const std::string& deviceName)
{
    Statement statement(impl_->open(), std::string(kRowColumns) + "WHERE result.api = ? AND device.name = ?");
    statement.bindText(1, api);
    statement.bindText(2, deviceName);
    return readRows(statement, -1.0);
}

}  // namespace bsvc
