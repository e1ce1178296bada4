/*
 * Describes a test as a row and keeps the reasons why it is incompatible. The reasons are added
 * and removed by name, stay in order of arrival without duplicates, and the newest one is the text
 * shown.
 */
#include "cursors/test_item.h"

#include <algorithm>

#include "cursors/row_columns.h"

namespace bsvc {

namespace {
const char* const kColumns[] = {"_id",       "title",     "icon",      "description",
                                "incompatibilityText", "isEnabled", "isChecked", "group",
                                "variantOf", "variantName", "isRunalone", "api"};
}

std::string variantPostfix(const TestInfo& info, int variantIndex)
{
    // An index outside the list, such as -1, means no postfix and is not an error.
    if (variantIndex < 0 || static_cast<std::size_t>(variantIndex) >= info.variant_postfixes.size())
        return std::string();
    return info.variant_postfixes[static_cast<std::size_t>(variantIndex)];
}

std::string TestItem::incompatibilityText() const
{
    // Removing the newest reason brings the one before it back into view.
    return incompatibilities.empty() ? std::string() : incompatibilities.back();
}

bool TestItem::isRunalone() const
{
    return std::find(requirements.begin(), requirements.end(), "runalone") != requirements.end();
}

void TestItem::addStatus(const std::string& status)
{
    // A reason already present keeps its place: adding a, b and a again still shows b.
    if (std::find(incompatibilities.begin(), incompatibilities.end(), status) == incompatibilities.end())
        incompatibilities.push_back(status);
}

void TestItem::removeStatus(const std::string& status)
{
    // std::remove only moves the kept entries forward, and erase then cuts off the tail. An
    // unknown status changes nothing.
    incompatibilities.erase(std::remove(incompatibilities.begin(), incompatibilities.end(), status),
                            incompatibilities.end());
}

const char* TestItem::columnName(int column) { return columnNameAt(kColumns, column); }

Variant TestItem::cell(int column) const
{
    switch (column) {
    case 0: return Variant(static_cast<long long>(addressId(this)));
    case 1: return testId();
    case 2: return icon();
    case 3: return description();
    case 4: return incompatibilityText();
    case 5: return isEnabled();
    case 6: return checked;
    case 7: return group_name;
    case 8: return variantOf();
    case 9: return variantName();
    case 10: return isRunalone();
    case 11: return api_prefix;
    default: return Variant();
    }
}

}  // namespace bsvc
