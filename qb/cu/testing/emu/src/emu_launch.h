#pragma once

#include <cstdint>

#include "qb/cu/emu/emu_module.h"

namespace qb_emu {

// The launch running now, and its number among the module's launches.
const QbEmuLaunch& runningLaunch();
std::uint64_t runningLaunchNumber();
// Fails the launch running now (the first failure's message stays), naming the thread.
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qb_emu
