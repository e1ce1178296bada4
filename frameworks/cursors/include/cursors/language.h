#pragma once

#include <string>

#include "cursors/variant.h"

namespace bsvc {

// One dictionary language. Its single column answers every column index.
struct Language {
    std::string title;

    static int columnCount() { return 1; }
    static const char* columnName(int) { return "title"; }
    Variant cell(int) const { return title; }
};

}  // namespace bsvc
