/*
 * Turns a result into the three texts that pick its rows in the compare tables, and joins such
 * texts into one key.
 */
#include "database/compare_selection.h"

#include "cursors/result_item.h"

namespace bsvc {

namespace {

// One leading and one trailing "_" removed when present.
std::string stripUnderscores(std::string text)
{
    if (!text.empty() && text.front() == '_') text.erase(0, 1);
    if (!text.empty() && text.back() == '_') text.pop_back();
    return text;
}

}  // namespace

CompareSelection CompareSelection::of(const ResultItem& item)
{
    CompareSelection selection;
    selection.testBase = stripUnderscores(item.testBase());
    // Any name but "_off", an empty one included, counts as on.
    selection.variant = item.variantName() == "_off" ? "off" : "on";
    selection.subType = stripUnderscores(item.resultPostfix());
    return selection;
}

// For example "a", "off", "b" gives "a_off_b", while "a", "on" and an empty subType give just "a".
std::string CompareSelection::duelKey() const
{
    std::string key = testBase;
    if (variant != "on") key += "_" + variant;
    if (!subType.empty()) key += "_" + subType;
    return key;
}

}  // namespace bsvc
