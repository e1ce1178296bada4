#include "syncdir_manifest/range_header.h"

#include <stdexcept>

namespace syncdir {

bool parseRangeHeader(const std::string& value, std::int64_t& first, std::int64_t& last)
{
    const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string bytes = value.substr(prefix.size());
    const std::size_t dash = bytes.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    try {
        std::size_t used = 0;
        first = std::stoll(bytes.substr(0, dash), &used);
        if (used != dash) return false;
        last = -1;
        if (dash + 1 < bytes.size()) {
            const std::string tail = bytes.substr(dash + 1);
            last = std::stoll(tail, &used);
            if (used != tail.size()) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return first >= 0 && (last < 0 || last >= first);
}

}  // namespace syncdir
