#pragma once

#include "sysinf/system_info.h"

// A hand-built model with every section the writer knows, each value distinct so that a
// value written under the wrong key shows.
sysinf::SystemInfo sampleModel();
