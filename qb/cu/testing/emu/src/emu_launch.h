#pragma once

#include "qb/cu/emu/emu_module.h"

namespace qb_emu {

// The launch running now.
const QbEmuLaunch& runningLaunch();
// Fails the launch running now (the first failure's message stays), naming the thread.
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qb_emu
