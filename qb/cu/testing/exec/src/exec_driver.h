#pragma once

#include "cudaw/cudaw.h"

namespace qb_cu_exec {

// Installs the executing driver into the library's own entry table on the first call.
void installed();

}  // namespace qb_cu_exec
