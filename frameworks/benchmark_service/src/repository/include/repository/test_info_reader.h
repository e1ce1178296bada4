#pragma once

#include "cursors/test_info.h"
#include "lx/json.h"

namespace bsvc {

// Readers of the test-list entries. Each throws std::runtime_error naming the first field
// that is missing or of the wrong type; nothing is returned then.
TestInfo testInfoFromJson(const lx::JsonValue& entry);
ResultInfo resultInfoFromJson(const lx::JsonValue& element);

}  // namespace bsvc
