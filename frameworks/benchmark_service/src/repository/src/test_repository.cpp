// The test list and the user's selection of tests.
#include "repository/test_repository.h"

#include <algorithm>
#include <utility>

#include "database/data_gateway.h"
#include "database/savepoint.h"
#include "exceptions/benchmark_exception.h"
#include "lx/json.h"
#include "lx/log.h"
#include "lx/result.h"
#include "repository/test_info_reader.h"

namespace bsvc {

namespace {

// This bit in a mask switches the filter of that mask off.
constexpr int kNoFilter = tfw::ApiDefinition::NOT_DEFINED;

// All the bits must be present, not just one: mask 6 contains 2, but not 3, since 6 & 3 is 2.
bool containsAll(int mask, int bits) { return (mask & bits) == bits; }

// Just the first API of the list counts for the filter; further ones are not looked at.
int firstApiType(const lx::JsonValue& apis) { return tfw::ApiDefinition::typeFromString(apis[0]["type"].str()); }

// One of the two masks decides. If the compute mask is a real filter, the graphics mask is
// ignored; if it carries the no-filter bit, the graphics mask is applied.
bool admitted(const lx::JsonValue& entry, int graphicsApiMask, int computeApiMask)
{
    const int graphics = firstApiType(entry["minimum_api"]);
    if (computeApiMask & kNoFilter) return (graphicsApiMask & kNoFilter) || containsAll(graphicsApiMask, graphics);
    return containsAll(computeApiMask, firstApiType(entry["minimum_compute_api"]));
}

// The sort is stable, so tests with equal run_order keep the order of the test list.
std::vector<TestItem> byRunOrder(std::vector<TestItem> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const TestItem& a, const TestItem& b) { return a.run_order < b.run_order; });
    return items;
}

}  // namespace

// The gateway is held by pointer and must outlive the repository.
TestRepository::TestRepository(DataGateway* dataGateway, ConfigValue config)
    : dataGateway_(dataGateway), config_(std::move(config))
{
}

void TestRepository::loadTestList(const std::string& text, int graphicsApiMask, int computeApiMask)
{
    lx::JsonValue root;
    root.fromString(text, lx::Result::s_throwingResult);
    const lx::JsonValue& tests = root["tests"];
    if (!tests.isArray()) throw std::runtime_error("Type of json object is incorrect: 'TestList[].tests");

    // The new list is built on the side, so an entry that fails to parse throws and leaves the
    // loaded tests as they were. Entries that are not admitted skip the full parse, and with it
    // the field checks.
    std::vector<TestInfo> infos;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        if (admitted(tests[i], graphicsApiMask, computeApiMask)) infos.push_back(testInfoFromJson(tests[i]));
    }
    testInfos_ = std::move(infos);
    rebuildItems();
}

// Creates the items afresh from testInfos_, one for each variant. Earlier checked flags are
// dropped: regular tests start checked, run-alone tests unchecked, and stored selections are not
// read here.
void TestRepository::rebuildItems()
{
    const bool selected = selectedIndex_ >= 0;
    if (!selected) lx::log::Logger::log(lx::log::kInfo, "No configuration selected --> disable all tests!!!");
    std::vector<TestItem> items;
    for (const TestInfo& info : testInfos_) {
        for (std::size_t i = 0; i < info.variant_postfixes.size(); ++i) {
            TestItem item;
            static_cast<TestInfo&>(item) = info;
            item.variantIndex = static_cast<int>(i);
            item.checked = !item.isRunalone();
            item.imagesFolder = config_(ConfigIndex::TestImagePath);
            if (selected)
                updateAvailability(item, configurations_[static_cast<std::size_t>(selectedIndex_)]);
            else
                item.addStatus("ApiNotSupported");
            items.push_back(std::move(item));
        }
    }
    items_ = std::move(items);
}

// The reference points into items_ and dangles once rebuildItems() has replaced that vector.
TestItem& TestRepository::findTest(const std::string& testId)
{
    for (TestItem& item : items_)
        if (item.testId() == testId) return item;
    throw BenchmarkException("BenchmarkError", "Test \"" + testId + "\" not found.");
}

// Memory changes before the row is stored, so a failing store leaves the flag already set. Call
// this inside storeSelectionChange(), which undoes it.
void TestRepository::store(TestItem& item, bool selected)
{
    item.checked = selected;
    dataGateway_->storeTestSelection(item.testId(), selected);
}

// Runs a change so that memory and database both take it or both keep their old state. The flags
// are restored by position, so the change must not add, remove or reorder items. Calls may be
// nested: an inner failure is rethrown and the outer call restores its own, earlier flags.
void TestRepository::storeSelectionChange(const std::function<void()>& change)
{
    std::vector<bool> before;
    for (const TestItem& item : items_) before.push_back(item.checked);
    try {
        Savepoint savepoint(dataGateway_->connection());
        change();
        // Reached only if the change went through. On an exception the savepoint is destroyed
        // before the handler runs, still unreleased.
        savepoint.release();
    } catch (...) {
        // The savepoint has rolled the stored rows back; memory follows.
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i].checked = before[i];
        throw;
    }
}

// Any call first unchecks the run-alone tests, even one that unchecks a regular test. Selecting a
// run-alone test unchecks all the others too. An unknown id throws after rows were already stored,
// and the wrapper takes these back.
void TestRepository::setTestSelection(const std::string& testId, bool selected)
{
    storeSelectionChange([&] {
        for (TestItem& item : items_)
            if (item.isRunalone()) store(item, false);
        TestItem& test = findTest(testId);
        if (test.isRunalone() && selected)
            for (TestItem& item : items_) store(item, false);
        store(test, selected);
    });
}

void TestRepository::setTestSelection()
{
    storeSelectionChange([&] {
        // Worked out before the loop, because store() changes the flags it looks at. One unchecked
        // regular test turns all of them on; if none is unchecked, all go off. Run-alone tests end
        // up off either way.
        const bool anyOff = std::any_of(items_.begin(), items_.end(),
                                        [](const TestItem& item) { return !item.isRunalone() && !item.checked; });
        for (TestItem& item : items_) store(item, anyOff && !item.isRunalone());
    });
}

// Goes through the group in list order. Selecting a run-alone test hands over to
// setTestSelection(), which clears the items before it; later ones of the group are then checked
// in their turn. A group that does not exist changes nothing and does not throw.
void TestRepository::setGroupSelection(const std::string& group, bool selected)
{
    storeSelectionChange([&] {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            TestItem& item = items_[i];
            if (item.group_name != group) continue;
            store(item, selected);
            if (selected && item.isRunalone()) setTestSelection(item.testId(), true);
        }
    });
}

// Ignores the checked flags and leaves run-alone tests out, while selectedTests() includes a
// run-alone test that is checked.
std::vector<TestItem> TestRepository::allTests() const
{
    std::vector<TestItem> tests;
    for (const TestItem& item : items_)
        if (item.isEnabled() && !item.isRunalone()) tests.push_back(item);
    return byRunOrder(std::move(tests));
}

std::vector<TestItem> TestRepository::selectedTests() const
{
    std::vector<TestItem> tests;
    for (const TestItem& item : items_)
        if (item.isEnabled() && item.checked) tests.push_back(item);
    return byRunOrder(std::move(tests));
}

}  // namespace bsvc
