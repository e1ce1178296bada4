#pragma once

#include <cstdint>
#include <string>

#include "cursors/variant.h"

namespace bsvc {

// One row of the downloaded top results: another device's score for one test.
struct CompareResult {
    std::int64_t id = 0;  // the compare database's result id
    std::string variant;  // "on" is kept as ""
    std::string testBase;
    std::string subType;
    std::string api;
    std::string title;  // device name
    std::string icon;   // device picture
    std::string primaryUnit;
    std::string secondaryUnit;
    double maxScore = -1.0;
    double primaryScore = -1.0;
    double secondaryScore = -1.0;

    // Stores "on" as the empty text.
    void setVariant(const std::string& text) { variant = text == "on" ? std::string() : text; }
    // api "_" testBase, then "_" variant when there is one.
    std::string testId() const;
    // testBase, then "_" variant and "_" subType where present: matches own results in duels.
    std::string duelKey() const;

    static int columnCount() { return 10; }
    static const char* columnName(int column);
    Variant cell(int column) const;
};

}  // namespace bsvc
