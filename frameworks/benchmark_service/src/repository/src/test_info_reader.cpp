/*
 * Turns one JSON entry of the test list into a TestInfo, and one element of its results into a
 * ResultInfo. The small helpers check the type of a field before its value is read and throw
 * std::runtime_error with the field's message, so the first wrong field ends the reading and no
 * half-filled object reaches the caller. Fields are read in a fixed order, which decides the
 * message reported when several are wrong. The API prefix and base name are not read but cut from
 * the test name.
 */
#include "repository/test_info_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace bsvc {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Returns a reference rather than a copy, so the result must not outlive the object it was looked
// up in.
const lx::JsonValue& requireString(const lx::JsonValue& object, const char* key, const char* message)
{
    const lx::JsonValue& value = object[key];
    if (!value.isString()) fail(message);
    return value;
}

const lx::JsonValue& requireArray(const lx::JsonValue& object, const char* key, const char* message)
{
    const lx::JsonValue& value = object[key];
    if (!value.isArray()) fail(message);
    return value;
}

// Keeps the order of the array. A single element that is not a string rejects the whole list,
// while an empty array is accepted.
std::vector<std::string> readStrings(const lx::JsonValue& array, const char* elementMessage)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].isString()) fail(elementMessage);
        texts.push_back(array[i].str());
    }
    return texts;
}

std::vector<tfw::ApiDefinition> readApis(const lx::JsonValue& array)
{
    std::vector<tfw::ApiDefinition> apis;
    for (std::size_t i = 0; i < array.size(); ++i) {
        tfw::ApiDefinition api;
        api.fromJsonValue(array[i]);
        apis.push_back(api);
    }
    return apis;
}

// Truncated toward zero, saturated at the int range.
int toInt(double value)
{
    // NaN has to be caught first: it compares false with both limits and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast because converting an out-of-range double is
    // undefined. So 2.9 gives 2, -2.9 gives -2 and 1e12 gives the largest int.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

ResultInfo resultInfoFromJson(const lx::JsonValue& element)
{
    ResultInfo info;
    info.result_postfix =
        requireString(element, "result_postfix", "Type of required field is incorrect: 'ResultInfo.result_postfix'")
            .str();
    info.unit = requireString(element, "unit", "Type of required field is incorrect: 'ResultInfo.unit'").str();
    return info;
}

TestInfo testInfoFromJson(const lx::JsonValue& entry)
{
    TestInfo info;
    info.test_name = requireString(entry, "test_name", "Type of required field is incorrect: 'TestInfo.test_name'").str();
    info.group_name =
        requireString(entry, "group_name", "Type of required field  is incorrect: 'TestInfo.group_name'").str();

    const lx::JsonValue& runOrder = entry["run_order"];
    if (!runOrder.isNumber()) fail("Type of required field is incorrect: 'TestInfo.run_order'");
    info.run_order = toInt(runOrder.number());

    info.variant_postfixes = readStrings(
        requireArray(entry, "variant_postfixes", "Type of json object is incorrect: 'TestInfo.variant_postfixes'"),
        "Type of json object is incorrect: 'TestInfo.variant_postfixes[]'");
    info.minimum_api =
        readApis(requireArray(entry, "minimum_api", "Type of json object is incorrect: 'TestInfo.minimum_api'"));
    // Unlike minimum_api this field is optional: if it is absent or not an array, the list stays
    // as it was constructed and nothing is thrown.
    const lx::JsonValue& computeApi = entry["minimum_compute_api"];
    if (computeApi.isArray()) info.minimum_compute_api = readApis(computeApi);

    info.requirements =
        readStrings(requireArray(entry, "requirements", "Type of json object is incorrect: 'TestInfo.requirements'"),
                    "Type of json object is incorrect: 'TestInfo.requirements[]'");
    // The requirements are kept sorted, so their order in the JSON text is lost.
    std::sort(info.requirements.begin(), info.requirements.end());

    const lx::JsonValue& results =
        requireArray(entry, "results", "Type of required field  is incorrect: 'TestInfo.results'");
    for (std::size_t i = 0; i < results.size(); ++i) info.results.push_back(resultInfoFromJson(results[i]));

    // Splits at the first underscore, which stays with the prefix: "cl_dermis_1cam" gives "cl_"
    // and "dermis_1cam". A name without an underscore becomes the base as a whole.
    const std::size_t underscore = info.test_name.find('_');
    if (underscore == std::string::npos) {
        info.test_base = info.test_name;
    } else {
        info.api_prefix = info.test_name.substr(0, underscore + 1);
        info.test_base = info.test_name.substr(underscore + 1);
    }
    return info;
}

}  // namespace bsvc
