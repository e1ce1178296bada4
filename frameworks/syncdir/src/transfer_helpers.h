#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>

#include "item_path.h"

namespace syncdir {
namespace detail {

// The file a download writes beside the item before its checksum is known: "<name>.<md5>", with
// `name` cut (at a UTF-8 character boundary) so that the whole fits in `maxNameBytes`. Two names
// that share the cut prefix share a temporary file only for equal checksums, that is, equal content.
inline std::string temporaryNameOf(const std::string& name, const std::string& md5, std::size_t maxNameBytes)
{
    const std::size_t suffix = 1 + md5.size();
    return utf8Prefix(name, maxNameBytes > suffix ? maxNameBytes - suffix : 0) + "." + md5;
}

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
