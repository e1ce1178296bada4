#pragma once

// The executing test driver (libcuda.so.1 in its own build folder) as the process loaded it:
// the record of its calls and launches, and the messages it wrote. Null while it is not
// loaded. Its launches execute on the host's cores; clearing the record's executor turns that
// off.

#include <string>
#include <vector>

#include "qb/cu/testing/fake_cuda_driver.h"

namespace qb_cu_testing {

FakeCudaDriver* execDriverRecord();
const std::vector<std::string>* execDriverMessages();

}  // namespace qb_cu_testing
