#pragma once

// Takes a flat property map back into the model: the descriptive sections (device, os,
// displays, CPUs, GPUs, memory, storage, batteries, cameras) and the server's features and
// sensors. Every field keeps its value unless the map has a readable key for it.

#include <cstdint>

#include "sysinf/property_map.h"
#include "sysinf/system_info.h"

namespace sysinf {

// The most elements a list may grow to from the map's counts: the map carries the network
// services' reply, so a count is outside input.
inline constexpr std::int64_t kMaxListCount = 256;

void readProperties(const PropertyMap& map, SystemInfo& info);

}  // namespace sysinf
