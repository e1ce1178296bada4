#pragma once

#include <cstdint>
#include <vector>

namespace vcm {

// The plug-in's seed generator: the lag-4096 complement-multiply-with-carry sequence from its
// fixed table, continued by every fill in the process.
void fillSeeds(std::vector<std::uint32_t>& seeds);

}  // namespace vcm
