#pragma once

// The indices of the service's configuration values the repository reads.
namespace config_values {
constexpr int kSyncPath = 12;       // the cache folder followed by "/synchronized"
constexpr int kTestImagePath = 14;  // folder of the test pictures
}  // namespace config_values
