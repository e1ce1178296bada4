/*
 * Turns one result of a test into display values. The result is picked from the group by
 * resultIndex; status, scores and error text go through that lookup and have a fallback when it
 * finds nothing. The primary unit and the postfix come from the test's own description at the same
 * index. The major and minor texts combine these values according to status().
 */
#include "cursors/result_item.h"

#include "cursors/row_columns.h"
#include "lx/format.h"

namespace bsvc {

namespace {
const char* const kColumns[] = {"_id",       "title",       "description",  "major",          "minor",
                                "icon",      "testId",      "group",        "variantOf",      "variantName",
                                "status",    "primaryScore", "primaryUnit", "secondaryScore", "secondaryUnit"};

const ResultInfo* resultInfoAt(const TestInfo& info, int index)
{
    // The sign is tested first, as a negative index cast to size_t would become a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= info.results.size()) return nullptr;
    return &info.results[static_cast<std::size_t>(index)];
}
}  // namespace

// OK has no key, and a status other than OK or CANCELLED counts as failed.
std::string statusKey(tfw::Result::Status status)
{
    switch (status) {
    case tfw::Result::OK: return std::string();
    case tfw::Result::CANCELLED: return "STATUS_CANCELLED";
    default: return "STATUS_FAILED";
    }
}

// The pointer leads into the group's results, so it must not be kept across a change to them. It
// is null when resultIndex fits no entry.
const tfw::Result* ResultItem::result() const
{
    const auto& results = group.results();
    if (resultIndex < 0 || static_cast<std::size_t>(resultIndex) >= results.size()) return nullptr;
    return &results[static_cast<std::size_t>(resultIndex)];
}

std::string ResultItem::resultPostfix() const
{
    // The same index is checked here against the test's list, not the group's, so a postfix or
    // unit can be known while there is no result.
    const ResultInfo* info = resultInfoAt(*this, resultIndex);
    return info ? info->result_postfix : std::string();
}

ResultItem::Status ResultItem::status() const
{
    const tfw::Result* r = result();
    if (!r) return NoResult;
    switch (r->status()) {
    case tfw::Result::OK: return Passed;
    case tfw::Result::CANCELLED: return Cancelled;
    default: return Failed;
    }
}

double ResultItem::primaryScore() const
{
    const tfw::Result* r = result();
    // A missing result also gives 0.0; only status() tells it from a real zero.
    return r ? r->score() : 0.0;
}

std::string ResultItem::primaryUnit() const
{
    const ResultInfo* info = resultInfoAt(*this, resultIndex);
    return info ? info->unit : std::string();
}

double ResultItem::secondaryScore() const
{
    const tfw::Result* r = result();
    return r ? r->gfxResult().fps() : 0.0;
}

std::string ResultItem::errorText() const
{
    const tfw::Result* r = result();
    return r ? r->errorString() : std::string("Results_NA");
}

std::string ResultItem::major() const
{
    switch (status()) {
    case Passed: {
        std::string text = lx::format::score(primaryScore()) + " " + primaryUnit();
        // The star says that the group has flags, without naming them.
        if (!group.flags().empty()) text += "*";
        return text;
    }
    case Failed:
    // The result cannot be null here, since status() reports NoResult in that case.
    case Cancelled: return statusKey(result()->status());
    default: return "Results_NA";
    }
}

std::string ResultItem::minor() const
{
    switch (status()) {
    case Failed: {
        std::string error = errorText();
        // The placeholder for no result is not worth a second line and becomes empty.
        return error == "Results_NA" ? std::string() : error;
    }
    case Passed: {
        std::string text;
        double fps = secondaryScore();
        // A negative rate is left out, while 0 is shown.
        if (fps >= 0) text = "(" + lx::format::msvcDouble(fps) + " Fps)";
        const std::string& configuration = group.configuration();
        if (!configuration.empty()) {
            // The break only separates the two parts: without an Fps text the configuration starts
            // on the first line.
            if (!text.empty()) text += "\n";
            text += configuration;
        }
        return text;
    }
    default: return std::string();
    }
}

const char* ResultItem::columnName(int column) { return columnNameAt(kColumns, column); }

Variant ResultItem::cell(int column) const
{
    switch (column) {
    case 0: return Variant(static_cast<long long>(id()));
    case 1: return title();
    case 2: return description();
    case 3: return major();
    case 4: return minor();
    case 5: return icon();
    case 6: return testId();
    case 7: return group_name;
    case 8: return variantOf();
    case 9: return variantName();
    // Readers get the enumerator's number, so reordering Status changes this column.
    case 10: return static_cast<int>(status());
    case 11: return primaryScore();
    case 12: return primaryUnit();
    case 13: return secondaryScore();
    case 14: return secondaryUnit();
    default: return Variant();
    }
}

}  // namespace bsvc
