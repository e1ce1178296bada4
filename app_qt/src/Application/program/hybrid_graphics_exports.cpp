// Read by hybrid-graphics drivers when the program loads: run on the discrete GPU. The
// program's only dynamic exports (see exports.list).

#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::int32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"))) std::int32_t AmdPowerXpressRequestHighPerformance = 1;
}
