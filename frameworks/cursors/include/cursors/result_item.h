#pragma once

#include <cstdint>
#include <string>

#include "cursors/test_info.h"
#include "cursors/variant.h"
#include "tfw/result.h"

namespace bsvc {

// The dictionary key a result that did not pass shows instead of its score: "STATUS_CANCELLED"
// when it was cancelled, "STATUS_FAILED" for any other status; empty for a passed one.
std::string statusKey(tfw::Result::Status status);

// One result of one test variant: a row of the best-results and session lists. The texts
// are derived from the stored result group when a cell is read.
struct ResultItem : TestInfo {
    enum Status { NoResult = 0, Passed = 1, Failed = 2, Cancelled = 3 };

    int variantIndex = 0;
    int resultIndex = 0;
    tfw::ResultGroup group;  // the stored group of the test, with its row id
    std::string imagesFolder;

    std::string variantName() const { return variantPostfix(*this, variantIndex); }
    // result_postfix at resultIndex, "" outside the results.
    std::string resultPostfix() const;
    // The key under which the group is stored: test_name and the variant postfix.
    std::string testId() const { return test_name + variantName(); }
    std::string title() const { return testId() + resultPostfix(); }
    std::string variantOf() const { return test_name + resultPostfix(); }
    std::string description() const { return test_name + "_desc"; }
    std::string icon() const { return imagesFolder + "/" + title() + ".png"; }
    const std::string& testBase() const { return test_base; }
    // The stored row id; -1 when the item has no stored group.
    std::int64_t id() const { return group.rowId().value_or(-1); }

    Status status() const;
    double primaryScore() const;
    std::string primaryUnit() const;
    double secondaryScore() const;
    std::string secondaryUnit() const { return "Fps"; }
    std::string errorText() const;
    // Score line, or the status key.
    std::string major() const;
    // Frame rate and configuration lines, or the error text.
    std::string minor() const;

    static int columnCount() { return 15; }
    static const char* columnName(int column);
    Variant cell(int column) const;

private:
    // The group's result at resultIndex, or null when the group has fewer results.
    const tfw::Result* result() const;
};

}  // namespace bsvc
