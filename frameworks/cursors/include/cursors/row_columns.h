#pragma once

#include <cstddef>
#include <cstdint>

namespace bsvc {

// Helpers for the column tables of the row types.

// The name at column, or "" outside the table.
template <std::size_t N>
const char* columnNameAt(const char* const (&names)[N], int column)
{
    return column >= 0 && static_cast<std::size_t>(column) < N ? names[column] : "";
}

// A record's address as a row identifier ("_id" cells).
inline std::int64_t addressId(const void* record)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(record));
}

}  // namespace bsvc
