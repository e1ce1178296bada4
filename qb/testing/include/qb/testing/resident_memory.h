#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace qb {
namespace testing {

// The resident memory of this process in bytes (/proc/self/statm); throws when it does not read.
inline std::uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t totalPages = 0, residentPages = 0;
    if (!(statm >> totalPages >> residentPages)) throw std::runtime_error("/proc/self/statm does not read");
    return residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace testing
}  // namespace qb
