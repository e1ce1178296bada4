#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>

namespace syncdir {
namespace detail {

// Adds a byte count to a total; a sum past the int64 range throws instead of wrapping.
inline void addBytes(std::int64_t& total, std::int64_t bytes)
{
    if (__builtin_add_overflow(total, bytes, &total))
        throw std::overflow_error("sizes add up to more than " +
                                  std::to_string(std::numeric_limits<std::int64_t>::max()) + " bytes");
}

// Reads and discards what is left of a response body, so the connection can serve the next request.
void drain(std::istream& body);

// A path percent-encoded for a request line or URI text ("%" included, which Poco's URI
// text leaves alone).
std::string encodeRequestPath(const std::string& decodedPath);

}  // namespace detail
}  // namespace syncdir
