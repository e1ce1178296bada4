#pragma once

#include <string>

namespace bsvc {

struct ResultItem;

// Which rows of the compare database stand for one own result: its test base, "off" or "on"
// and its sub type, as the compare database writes them (no leading or trailing "_").
struct CompareSelection {
    std::string testBase;
    std::string variant;
    std::string subType;

    static CompareSelection of(const ResultItem& item);
    // The key a compare row of this selection has (CompareResult::duelKey).
    std::string duelKey() const;
};

}  // namespace bsvc
