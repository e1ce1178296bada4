#pragma once

#include <cstdint>

namespace qb {

// An OpenGL or OpenGL ES version named by a test descriptor; (0, 0) when none is named.
struct ApiVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
};

}  // namespace qb
