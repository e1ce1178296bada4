/*
 * Formats numbers as text, padded on the left to a minimum width. A longer number is kept whole:
 * 12345 at width 3 stays "12345".
 */
#include <iomanip>
#include <sstream>

#include "qb/image_files.h"

namespace qb {

std::string formatPadded(std::uint64_t value, int width, char fill)
{
    std::ostringstream out;
    out << std::setw(width) << std::setfill(fill) << value;
    return out.str();
}

std::string formatPadded(float value, int width, int decimals, char fill)
{
    std::ostringstream out;
    // The width counts the point and the decimals, so 3.14159 with width 8 and 2 decimals gets
    // four fill characters.
    out << std::fixed << std::setprecision(decimals) << std::setw(width) << std::setfill(fill) << value;
    return out.str();
}

std::string toString(std::int64_t value) { return std::to_string(value); }

}  // namespace qb
