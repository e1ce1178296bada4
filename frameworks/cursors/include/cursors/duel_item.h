#pragma once

#include <cstdint>
#include <string>

#include "cursors/variant.h"

namespace bsvc {

struct ResultItem;

// One test's scores of two devices side by side; a score below zero means no score.
struct DuelItem {
    DuelItem() = default;
    DuelItem(const ResultItem& item, double scoreA, double scoreB);

    std::int64_t id = -1;
    std::string title;
    std::string icon;
    std::string unit;
    double scoreA = -1.0;
    double scoreB = -1.0;

    static int columnCount() { return 6; }
    static const char* columnName(int column);
    Variant cell(int column) const;
};

}  // namespace bsvc
