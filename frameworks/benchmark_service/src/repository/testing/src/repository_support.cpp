/*
 * Builds the inputs of the repository tests: test lists as JSON text, configurations, stored
 * results and temporary folders. An Entry goes through entryJson and testList to become the text
 * that loadTestList parses, so the key names here must match those the reader expects. The
 * remaining helpers reduce items to their ids for short comparisons.
 */
#include "repository/testing/repository_support.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

using namespace bsvc;

namespace repo_test {

TestRepository::ConfigValue configValues()
{
    return [](ConfigIndex index) {
        if (index == ConfigIndex::SyncPath) return kSyncPath;
        if (index == ConfigIndex::TestImagePath) return kImagePath;
        // Written as a string object because all returns of the lambda must deduce the same type;
        // a bare literal would not compile.
        return std::string();
    };
}

namespace {

lx::JsonValue api(const std::string& type, int major, int minor)
{
    lx::JsonValue value;
    value["type"] = type;
    value["major"] = major;
    value["minor"] = minor;
    return value;
}

lx::JsonValue strings(const std::vector<std::string>& texts)
{
    // Starts as an explicit array, so an empty input still becomes [] and passes the reader's type
    // check.
    lx::JsonValue array = lx::JsonValue::array();
    for (const std::string& text : texts) array.push_back(text);
    return array;
}

}  // namespace

lx::JsonValue entryJson(const Entry& entry)
{
    lx::JsonValue value;
    value["test_name"] = entry.name;
    value["group_name"] = entry.group;
    value["run_order"] = entry.runOrder;
    value["variant_postfixes"] = strings(entry.variants);
    // The key does not exist yet; appending creates it as an array with one element.
    value["minimum_api"].push_back(api(entry.graphics, 4, 1));
    // Without a compute type the key is left out altogether, which the reader accepts as no
    // compute API.
    if (!entry.compute.empty()) value["minimum_compute_api"].push_back(api(entry.compute, 1, 1));
    value["requirements"] = strings(entry.requirements);
    value["results"] = lx::JsonValue::array();
    for (const std::string& postfix : entry.resultPostfixes) {
        lx::JsonValue result;
        result["result_postfix"] = postfix;
        result["unit"] = "Frames/s";
        value["results"].push_back(result);
    }
    return value;
}

std::string testList(const std::vector<Entry>& entries)
{
    lx::JsonValue root;
    root["version"] = 2;
    // Set explicitly so that a list without entries still has an array under "tests".
    root["tests"] = lx::JsonValue::array();
    for (const Entry& entry : entries) root["tests"].push_back(entryJson(entry));
    return root.toString();
}

Configuration configuration(const std::string& name, const std::vector<tfw::ApiDefinition>& apis,
                            const std::vector<std::string>& features, bool enabled)
{
    Configuration c;
    c.setName(name);
    c.setType("GPU");
    c.setApis(apis);
    c.setFeatures(features);
    c.setEnabled(enabled);
    return c;
}

Configuration openClDevice(const std::string& name, const std::vector<std::string>& features)
{
    // Both versions are above the GL 4.1 and CL 1.1 that entryJson asks for, so a default Entry is
    // compatible with this device.
    return configuration(name, {{tfw::ApiDefinition::GL, 4, 5}, {tfw::ApiDefinition::CL, 1, 2}}, features);
}

std::vector<std::string> checkedIds(const std::vector<TestItem>& items)
{
    std::vector<std::string> out;
    for (const TestItem& item : items)
        if (item.checked) out.push_back(item.testId());
    return out;
}

std::vector<std::string> ids(const std::vector<TestItem>& items)
{
    std::vector<std::string> out;
    for (const TestItem& item : items) out.push_back(item.testId());
    return out;
}

TempFolder::TempFolder()
{
    // The name contains spaces, so code under test has to handle such paths.
    std::string pattern = (std::filesystem::temp_directory_path() / "calcuvia repository XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
    // writable buffer and pattern holds the real path afterwards. It returns null on failure.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The overload with an error code reports a failed removal without a filesystem exception,
    // which must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

tfw::ResultGroup resultGroup(const std::string& testId, std::initializer_list<std::pair<std::string, double>> results,
                             tfw::Result::Status status)
{
    tfw::ResultGroup group;
    group.setTestId(testId);
    // The test id and status are the same for all results; an empty list gives a group that has an
    // id but no results.
    for (const auto& r : results) {
        tfw::Result result;
        result.setTestId(testId);
        result.setResultId(r.first);
        result.setScore(r.second);
        result.setStatus(status);
        group.addResult(result);
    }
    return group;
}

}  // namespace repo_test
