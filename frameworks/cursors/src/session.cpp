/*
 * Lists a session as a row, reading its id as milliseconds since the epoch to make a local time
 * the title.
 */
#include "cursors/session.h"

#include <ctime>

#include "cursors/row_columns.h"

namespace bsvc {

namespace {
const char* const kColumns[] = {"_id", "title", "configuration"};
}

std::string Session::title() const
{
    // The id -1 is reserved for the best results and must be caught before it is taken as a time.
    if (id == -1) return "BestResults";
    std::time_t seconds = static_cast<std::time_t>(id / 1000);
    std::tm local{};
    // The result goes into a local buffer, so concurrent calls share none. A time that cannot be
    // converted gives an empty title.
    if (!localtime_r(&seconds, &local)) return std::string();
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

const char* Session::columnName(int column) { return columnNameAt(kColumns, column); }

Variant Session::cell(int column) const
{
    switch (column) {
    case 0: return Variant(static_cast<long long>(id));
    case 1: return title();
    case 2: return configurationName;
    default: return Variant();
    }
}

}  // namespace bsvc
