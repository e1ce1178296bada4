#pragma once

#include <string>

namespace webgate {

// The installation folder of the running program: its folder, or the parent when that
// folder is ".../bin". Empty when it cannot be found.
std::string installationFolder();

}  // namespace webgate
