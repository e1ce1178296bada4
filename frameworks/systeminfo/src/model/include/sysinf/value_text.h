#pragma once

// Texts of byte counts and adapter identifiers, shared by the writers, collectors and items.

#include <cstdint>
#include <string>

namespace sysinf {

// "16 GiB": the count divided by 1024 (remainder dropped) while it is 1024 or more,
// units B, KiB, ... YiB; a negative count stays as it is, in "B".
std::string formatByteSize(std::int64_t bytes);

// An adapter LUID as unsigned decimal.
std::string luidToString(std::uint64_t luid);

}  // namespace sysinf
