/*
 * Builds the row records and list cursors that model tests read, all filled in memory. Each record
 * function returns one row by value; cursorOf moves a vector of rows into a shared cursor, and
 * deviceRows makes text rows and their cursor in one call. TextRow keeps its column names in one
 * static list shared by all its rows, so the list must be set before the rows are read, and
 * another deviceRows call renames the columns of earlier rows too.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cursors/configuration.h"
#include "cursors/list_cursor.h"
#include "cursors/result_item.h"
#include "cursors/test_item.h"

// Row records and cursors for the model tests.

inline bsvc::TestItem testItem(const std::string& name, const std::string& group, bool checked = false,
                               bool runAlone = false)
{
    bsvc::TestItem item;
    item.test_name = name;
    item.group_name = group;
    // Up to and including the first underscore: "ab_cd" gives "ab_". Without one, npos + 1 wraps
    // to 0 and the prefix is empty.
    item.api_prefix = name.substr(0, name.find('_') + 1);
    item.variant_postfixes = {""};
    item.checked = checked;
    if (runAlone) item.requirements = {"runalone"};
    item.imagesFolder = "/opt/calcuvia/images";
    return item;
}

inline bsvc::Configuration configuration(std::uint64_t id, const std::string& name, const std::string& type,
                                         bool checked = false)
{
    bsvc::Configuration c;
    c.setId(id);
    c.setName(name);
    c.setType(type);
    c.setChecked(checked);
    return c;
}

// A result row; without a score it shows "Results_NA".
inline bsvc::ResultItem resultItem(const std::string& name, const std::string& group, double score = -1)
{
    bsvc::ResultItem item;
    item.test_name = name;
    item.group_name = group;
    item.variant_postfixes = {""};
    item.results = {bsvc::ResultInfo{"", "Frames/s"}};
    // Zero is a real score; a negative one leaves the group without a result.
    if (score >= 0) {
        tfw::Result result;
        result.setStatus(tfw::Result::OK);
        result.setScore(score);
        item.group.addResult(result);
    }
    return item;
}

// A row of text cells with the columns the test names.
struct TextRow {
    std::vector<std::string> cells;
    static std::vector<const char*>& names()
    {
        static std::vector<const char*> columns;
        return columns;
    }
    static int columnCount() { return static_cast<int>(names().size()); }
    static const char* columnName(int column)
    {
        return column >= 0 && column < columnCount() ? names()[static_cast<std::size_t>(column)] : "";
    }
    bsvc::Variant cell(int column) const
    {
        // Checked against this row's own cells, not the column names, so a short row gives default
        // Variants for its missing cells.
        if (column < 0 || column >= static_cast<int>(cells.size())) return bsvc::Variant();
        return bsvc::Variant(cells[static_cast<std::size_t>(column)]);
    }
};

template <typename T>
std::shared_ptr<bsvc::ListCursor<T>> cursorOf(std::vector<T> rows)
{
    auto cursor = std::make_shared<bsvc::ListCursor<T>>();
    cursor->setRows(std::move(rows));
    return cursor;
}

// Configuration rows with the "api" texts given, the first checked; sets TextRow's columns.
inline std::shared_ptr<bsvc::ListCursor<TextRow>> deviceRows(const std::vector<std::string>& apis)
{
    // The cells below must follow this order, as they are matched to names by position.
    TextRow::names() = {"_id", "title", "type", "isChecked", "api"};
    std::vector<TextRow> rows;
    for (std::size_t i = 0; i < apis.size(); ++i)
        rows.push_back({{std::to_string(i), "Device " + std::to_string(i), "dGPU", i == 0 ? "1" : "", apis[i]}});
    return cursorOf<TextRow>(std::move(rows));
}
