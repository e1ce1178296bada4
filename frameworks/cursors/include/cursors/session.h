#pragma once

#include <cstdint>
#include <string>

#include "cursors/variant.h"

namespace bsvc {

// One test run of the history; the id -1 stands for the best results.
struct Session {
    std::int64_t id = 0;  // start time in milliseconds since the epoch
    std::string configurationName;
    bool isFinished = false;

    // "BestResults" for -1, else the start second as local time "%Y-%m-%d %H:%M:%S".
    std::string title() const;

    static int columnCount() { return 3; }
    static const char* columnName(int column);
    Variant cell(int column) const;
};

}  // namespace bsvc
