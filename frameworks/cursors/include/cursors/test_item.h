#pragma once

#include <string>
#include <vector>

#include "cursors/test_info.h"
#include "cursors/variant.h"

namespace bsvc {

// One selectable test variant: a row of the test list.
struct TestItem : TestInfo {
    int variantIndex = 0;
    bool checked = false;
    std::vector<std::string> incompatibilities;  // why it cannot run on the selected configuration
    std::string imagesFolder;

    std::string variantName() const { return variantPostfix(*this, variantIndex); }
    // test_name followed by the variant postfix; also the title.
    std::string testId() const { return test_name + variantName(); }
    const std::string& variantOf() const { return test_name; }
    std::string icon() const { return imagesFolder + "/" + testId() + ".png"; }
    std::string description() const { return test_name + "_desc"; }
    bool isEnabled() const { return incompatibilities.empty(); }
    // The last reason, or "" when there is none.
    std::string incompatibilityText() const;
    bool isRunalone() const;

    // Appends the reason unless it is held already.
    void addStatus(const std::string& status);
    // Removes every entry equal to the reason.
    void removeStatus(const std::string& status);

    static int columnCount() { return 12; }
    static const char* columnName(int column);
    Variant cell(int column) const;
};

}  // namespace bsvc
