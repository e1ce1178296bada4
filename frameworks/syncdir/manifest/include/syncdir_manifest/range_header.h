#pragma once

#include <cstdint>
#include <string>

namespace syncdir {

// Parses a request's "bytes=a-b" or "bytes=a-" Range header (last = -1 for an open end);
// false for anything else, including several ranges.
bool parseRangeHeader(const std::string& value, std::int64_t& first, std::int64_t& last);

}  // namespace syncdir
